#include "CompileMpFile.h"

#include "compiler/HouseNumber.h"
#include "compiler/LineReader.h"
#include "compiler/Outline.h"

#include <future>

namespace quarn {

namespace {

constexpr std::string_view PolygonHeader = "[POLYGON]";
constexpr std::string_view PoiHeader = "[POI]";
constexpr std::string_view EndLine = "[END]";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reports progress through the chunk only when the integer percent changes. The next
// index at which it can change is kept, so most lines cost one comparison.
class TChunkProgress {
  public:
    TChunkProgress(const TSetProgress& setProgress, int32_t& lastPercent, TLineIndex lineCount)
        : fSetProgress(setProgress), fLastPercent(lastPercent), fLineCount(lineCount) {}

    void At(TLineIndex i) {
        if (i < fNextChange) return;
        const auto percent = static_cast<int32_t>(i * 100 / fLineCount);
        if (percent != fLastPercent) {
            fLastPercent = percent;
            if (fSetProgress) fSetProgress(percent);
        }
        // The first index whose percent exceeds this one: ceil((percent + 1) * n / 100).
        fNextChange = ((percent + 1) * fLineCount + 99) / 100;
    }

  private:
    const TSetProgress& fSetProgress;
    int32_t& fLastPercent;
    TLineIndex fLineCount;
    TLineIndex fNextChange = 0;
};

// Classifies a section from its first body line: the first type line that selects a kind
// decides. Returns the kind (rkNone when none) and leaves `j` on the deciding type line
// or on the section's "[END]".
template <typename TSelect>
uint8_t ClassifySection(const TLineList& lines, TLineIndex& j, TSelect&& select) {
    for (;; ++j) {
        const std::string_view line = lines[j];
        if (line == EndLine) return rkNone;
        if (const auto value = TypeLineValue(line)) {
            if (const uint8_t kind = select(*value); kind != rkNone) return kind;
        }
    }
}

[[noreturn]] void FailMissingEnd(const std::string& path, const TLineList& lines,
                                 TLineIndex header) {
    throw TMapFileError(path + ":" + std::to_string(lines.FileLineNumber(header)) + ": section " +
                        std::string(lines[header]) + " has no [END] line");
}

// Scans one chunk; false when pollCancel stopped it.
bool ScanChunk(const std::string& path, const TLineList& lines, int32_t cityAreaLevel,
               const TSetProgress& setProgress, const TPollCancel& pollCancel,
               int32_t& lastPercent, TFileCompileState& state) {
    const TLineIndex count = lines.Count();
    TChunkProgress progress(setProgress, lastPercent, count);
    TLineIndex i = 0;
    while (i < count) {
        progress.At(i);
        const std::string_view line = lines[i];
        // Only lines that begin with "[" can be section headers.
        if (!line.empty() && line[0] == '[') {
            const TLineIndex header = i;
            try {
                if (line == PolygonHeader) {
                    i = header + 1;
                    state.Header.Kind = rkNone;
                    state.Header.LabelLen = 0;
                    TLineIndex j = i;
                    state.Header.Kind = ClassifySection(lines, j, [&](uint32_t value) {
                        return ClassifyPolygonType(value, cityAreaLevel);
                    });
                    if (state.Header.Kind == rkNone) {
                        i = j + 1; // passed over: no poll
                        continue;
                    }
                    i = CompileOutline(lines, i, state.Header.Kind, state);
                } else if (line == PoiHeader) {
                    i = header + 1;
                    state.Header.Kind = rkNone;
                    state.Header.LabelLen = 0;
                    TLineIndex j = i;
                    state.Header.Kind = ClassifySection(lines, j, [](uint32_t value) {
                        return value == HouseNumberType ? uint8_t(rkNumber) : uint8_t(rkNone);
                    });
                    if (state.Header.Kind == rkNone) {
                        i = j + 1;
                        continue;
                    }
                    i = CompileHouseNumber(lines, i, state);
                }
            } catch (const TLineIndexError&) {
                FailMissingEnd(path, lines, header);
            }
        }
        ++i;
        if (pollCancel && pollCancel()) return false;
    }
    return true;
}

} // namespace

std::optional<uint32_t> TypeLineValue(std::string_view line) {
    if (line.size() < 7 || line.compare(0, 7, "Type=0x") != 0) return std::nullopt;
    const std::string_view digits = line.substr(7);
    if (digits.empty()) return 0u;
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return 0u;
        value = value * 16 + uint64_t(digit);
        if (value > UINT32_MAX) return 0u; // too wide: reads as 0, never wraps
    }
    return uint32_t(value);
}

uint8_t ClassifyPolygonType(uint32_t typeValue, int32_t cityAreaLevel) {
    switch (typeValue) {
    case 0x13:
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
        return rkBuilding;
    case 0x01:
        return rkTownArea;
    case 0x02:
        return cityAreaLevel > 0 ? rkTownArea : rkNone;
    case 0x03:
        return cityAreaLevel > 1 ? rkTownArea : rkNone;
    default:
        return rkNone;
    }
}

bool CompileMpFile(const std::string& path, int32_t cityAreaLevel, TMemoryStream& buffer,
                   const TReportLine& reportLine, const TSetProgress& setProgress,
                   const TPollCancel& pollCancel, TFileCompileState& state) {
    state.Buffer = &buffer;
    state.ReportLine = reportLine;
    state.StartFile();
    buffer.Clear();
    buffer.SetPosition(BoundsHeaderSize);
    int32_t lastPercent = 0;
    if (setProgress) setProgress(0);

    // While one chunk is scanned on this thread, the next one is split on another: the
    // two halves of the work take about as long as each other.
    TChunkReader reader(path);
    TLineList chunks[2];
    const auto readChunk = [&reader](TLineList* lines) { return reader.ReadChunk(*lines); };
    std::future<bool> next = std::async(std::launch::async, readChunk, &chunks[0]);
    for (int current = 0; next.get(); current = 1 - current) {
        next = std::async(std::launch::async, readChunk, &chunks[1 - current]);
        if (!ScanChunk(path, chunks[current], cityAreaLevel, setProgress, pollCancel, lastPercent, state))
            return false; // the pending read is waited for as `next` goes
    }
    uint8_t header[BoundsHeaderSize];
    EncodeBounds(state.Bounds, header);
    buffer.SetPosition(0);
    buffer.Write(header, BoundsHeaderSize);
    buffer.SetPosition(buffer.Size());
    return true;
}

} // namespace quarn
