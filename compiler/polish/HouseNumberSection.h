#pragma once
// "[POI]" sections of house numbers: read into a parsed chunk, and the whole section
// compiled on its own.
#include "compiler/core/FileCompileState.h"
#include "compiler/core/HouseNumber.h"
#include "compiler/polish/LineReader.h"
#include "compiler/polish/ParsedChunk.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn {

/// Compiles the "[POI]" section of type 0x3300 whose body starts at `firstLine`: its
/// label is the first "Label=" line upper-cased in state.CodePage, its position the last
/// point converted from its "Data" lines. A "Data" line that fails to convert is reported
/// as "ERROR : " and its message through state.ReportLine. The house number is thinned
/// (ThinHouseNumber) and, with a label, appended to state.Buffer as one record.
/// Returns the index of the section's "[END]" line, or `firstLine` when its label is too
/// long to compile; throws TLineIndexError when the section has no "[END]".
TLineIndex CompileHouseNumber(const TLineList& lines, TLinePlace firstLine,
                              TFileCompileState& state);

/// The reading half of CompileHouseNumber, which needs nothing but the section's lines:
/// finds the label and converts the "Data" lines (their bounds into chunk.Bounds, an
/// "ERROR : " report for each that fails), and appends the section to chunk.HouseNumbers.
/// Returns what CompileHouseNumber returns.
TLineIndex ReadHouseNumberSection(const TLineList& lines, TLinePlace firstLine,
                                  TParsedChunk& chunk);

/// ReadHouseNumberSection for a section of the usual shape: the body lines "Type=0x3300",
/// "Label=" and a label of at most MaxLabelBytes bytes, one "Data" line that converts, and
/// "[END]", each ended by a bare LF (the last may end the lines). Reads it as
/// ReadHouseNumberSection would and returns the index of its "[END]" line; nullopt,
/// with `chunk` unchanged, for a section of any other shape.
std::optional<TLineIndex> ReadPlainHouseNumberSection(const TLineList& lines, TLinePlace firstLine,
                                                      TParsedChunk& chunk);

/// The writing half of CompileHouseNumber, for a section that ReadHouseNumberSection
/// read, with its label: WriteHouseNumber of what its lines gave.
inline void WriteHouseNumberSection(const THouseNumberSection& section, std::string_view label,
                                    TFileCompileState& state) {
    WriteHouseNumber(section.HasPoint ? std::optional(section.Position) : std::nullopt,
                     section.HasLabel ? std::optional(label) : std::nullopt, state);
}

} // namespace quarn
