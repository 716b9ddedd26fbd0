#include "ChunkScan.h"

#include "compiler/core/ObjectTypes.h"

#include "compiler/polish/Errors.h"
#include "compiler/polish/HouseNumberSection.h"
#include "compiler/polish/OutlineSection.h"
#include "compiler/polish/PolishFormat.h"

namespace quarn {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Classifies a section from the lines after its header, where `cursor` stands: the first
// type line that selects a kind decides. Returns the kind (rkNone when none) and leaves
// `cursor` on the deciding type line or on the section's "[END]". Only lines that begin
// with "[" or "T" can be either, so the others are passed without being looked at;
// throws TLineIndexError when the chunk ends first.
template <typename TSelect> uint8_t ClassifySection(TLineCursor& cursor, TSelect&& select) {
    static_assert(SectionEndLine.starts_with('[') && TypeKey.starts_with('T'));
    for (;;) {
        cursor.SkipToLaterLineStarting('[', 'T');
        const std::string_view line = cursor.Line();
        if (line == SectionEndLine)
            return rkNone;
        if (const auto value = TypeLineValue(line)) {
            if (const uint8_t kind = select(*value); kind != rkNone)
                return kind;
        }
    }
}

} // namespace

std::optional<uint32_t> TypeLineValue(std::string_view line) {
    if (line.size() < TypeKey.size() || line.compare(0, TypeKey.size(), TypeKey) != 0)
        return std::nullopt;
    const std::string_view digits = line.substr(TypeKey.size());
    if (digits.empty())
        return 0u;
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return 0u;
        value = value * 16 + uint64_t(digit);
        if (value > UINT32_MAX)
            return 0u; // too wide: reads as 0, never wraps
    }
    return uint32_t(value);
}

void ParseLines(const TLineList& lines, int32_t cityAreaLevel, TParsedChunk& chunk) {
    using TWhat = TScanStep::TWhat;
    // the first of the ordinary lines since the last section
    TLineIndex ordinaryFrom = lines.First().Index;
    // A section's step stands for the ordinary lines before its header too.
    const auto addSection = [&](TWhat what, TLineIndex header, uint8_t kind = rkNone) {
        chunk.AddStep(what, header, header - ordinaryFrom, kind);
    };
    TLineIndex next = ordinaryFrom; // the walk goes on from this line
    // The splitter noted the only lines that can be section headers.
    for (const TLinePlace candidate : lines.HeaderCandidates()) {
        if (candidate.Index < next)
            continue; // inside a section walked already
        TLineCursor cursor(lines, candidate);
        const std::string_view line = cursor.Line();
        const bool polygon = line == PolygonHeader;
        if (!polygon && line != PoiHeader)
            continue;
        const TLineIndex header = cursor.Index();
        const TLinePlace body = cursor.NextPlace();
        if (!polygon) {
            if (const auto end = ReadPlainHouseNumberSection(lines, body, chunk)) {
                addSection(TWhat::HouseNumber, header);
                ordinaryFrom = next = *end + 1;
                continue;
            }
        }
        try {
            const uint8_t kind = ClassifySection(cursor, [&](uint32_t value) {
                if (polygon)
                    return ClassifyPolygonType(value, cityAreaLevel);
                return value == HouseNumberType ? uint8_t(rkNumber) : uint8_t(rkNone);
            });
            if (kind == rkNone) {
                addSection(TWhat::PassedOver, header);
                next = cursor.Index() + 1;
            } else if (polygon) {
                next = ReadOutlineSection(lines, body, chunk) + 1;
                addSection(TWhat::Outline, header, kind);
            } else {
                // A house number given up for its label resumes at its second body line.
                next = ReadHouseNumberSection(lines, body, chunk) + 1;
                addSection(TWhat::HouseNumber, header);
            }
        } catch (const TLineIndexError&) {
            chunk.MissingEndHeader = line;
            addSection(TWhat::MissingEnd, header);
            return;
        }
        ordinaryFrom = next;
    }
    if (lines.End().Index > ordinaryFrom)
        chunk.AddStep(TWhat::OrdinaryLines, ordinaryFrom, lines.End().Index - ordinaryFrom);
}

} // namespace quarn
