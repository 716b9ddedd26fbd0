#pragma once
// House-number points: labelled, thinned, written as records of kind 51 or 52.
#include "compiler/FileCompileState.h"
#include "compiler/LineReader.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn {

/// The longest label, in bytes of the code page, that is compiled.
inline constexpr int32_t MaxLabelBytes = 6;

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
/// read, with its label: upper-cases the label into state.LabelBytes, thins the position
/// and appends the record.
void WriteHouseNumber(const THouseNumberSection& section, std::string_view label,
                      TFileCompileState& state);

/// Thins one house number at `point` against the file's lists and their grids:
/// rkNone (dropped) when it lies within KeptThreshold of a kept point, else rkNumberNear
/// when within HeadThreshold of a head, else rkNumber. A survivor is appended to
/// KeptPoints, and one of kind rkNumber to HeadPoints first.
uint8_t ThinHouseNumber(TFileCompileState& state, TMapPoint point);

/// True when one of the first `count` points of `list` differs from `point` by less than
/// `threshold` on both axes; the plain scan that the grids of the state answer faster.
/// Differences are taken in 64 bits.
bool NearAny(const LN_PtArray_& list, int32_t count, TMapPoint point, int32_t threshold);

/// Stores `point` at list[count] and counts it, growing the list by PointListBlock when
/// it is full.
void AppendPoint(LN_PtArray_& list, int32_t& count, TMapPoint point);

} // namespace quarn
