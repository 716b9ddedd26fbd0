#pragma once
// The reading side of the compilation of a chunk: where its sections are, what they are,
// and their points, found from the chunk's lines alone.
#include "compiler/polish/LineReader.h"
#include "compiler/polish/ParsedChunk.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn {

/// The value of a type line ("Type=0x" and one or more hexadecimal digits within 32
/// bits), 0 for any other rest of the line; nullopt for a line that is no type line.
std::optional<uint32_t> TypeLineValue(std::string_view line);

/// Walks the lines of a chunk, or of a piece of one, as their compilation does: every
/// "[POLYGON]" and "[POI]" section is classified by its first selecting type line,
/// selected sections are read (ReadOutlineSection, ReadHouseNumberSection), and every
/// other line is an ordinary line. The steps are added to `chunk`, after those of the
/// chunk's earlier pieces; its bounds and current point go on from theirs. A section that
/// the lines end in is the last step (MissingEnd), its header line in
/// chunk.MissingEndHeader: only the last piece of a chunk can end in one, as every other
/// ends at an "[END]" line. The chunk keeps copies of the labels, so it needs the lines no
/// longer. Throws std::bad_alloc when memory runs out.
void ParseLines(const TLineList& lines, int32_t cityAreaLevel, TParsedChunk& chunk);

} // namespace quarn
