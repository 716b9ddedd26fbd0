#pragma once
// What a file is by its first bytes, next to what its name says (InputKind.h): a gzip
// archive renamed ".mp" or a picture given as a compiled map is refused at once, naming
// what it looks like, instead of compiling into an empty map that seems a success.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

/// What the first block of a file shows. Unknown is a file too short to tell.
enum class TContentKind {
    Unknown,
    PolishMap,   // text with a section header line ("[IMG ID]", "[POLYGON]")
    Text,        // no NUL byte, no section header
    Utf16Text,   // a byte-order mark, or every other byte NUL
    CompiledMap, // bounds that could be a map's, then whole records
    Binary,      // a NUL byte, and nothing else known
    OsmPbf,
    OsmXml,
    Gzip,
    Bzip2,
    Xz,
    Zstd,
    Zip,
    Png,
    Jpeg,
    Pdf,
    Program, // an ELF executable or library
};

/// What a file's name promises its content to be, and how messages name that.
struct TExpectedContent {
    TContentKind Kind;
    std::string_view Name; // "a Polish-format map", "OpenStreetMap PBF data"
};

/// How many bytes from the start of a file the judgement reads.
inline constexpr uint64_t ContentHeadSize = 64 * 1024;

/// What `head`, the first min(size, ContentHeadSize) bytes of a file of `size` bytes, shows
/// the file to be. Known signatures first; then a compiled map (whose format has no
/// signature: bounds in the range of the earth and at least one whole record); then a NUL
/// byte with no section header line in the block makes it binary, since a Polish-format map
/// is text (a NUL in a label of a real map, after its header, changes nothing).
TContentKind ContentKindOf(std::span<const uint8_t> head, uint64_t size);

/// Why a file of the content `found` is not what `expected` says, or empty when it may
/// be: "x.mp is not a Polish-format map: it looks like a gzip file". Each expected kind
/// takes the contents that may hold it (a Polish-format map may be text without any
/// section; a compiled map or PBF data that is merely damaged is left to its reader to
/// describe) and Unknown.
std::string ContentMismatchOf(const std::string& path, const TExpectedContent& expected,
                              TContentKind found);

/// Reads the first block of the open regular file `fd` (`size` bytes long, named `path`)
/// and throws TQuarnError with ContentMismatchOf's text when it is not what is expected.
/// A compiled map is expected of any file whose records walk without a fault as far as the
/// block goes, whatever its first bytes look like.
/// A failed read throws std::system_error naming the file.
void CheckContent(const std::string& path, int fd, uint64_t size, const TExpectedContent& expected);

} // namespace quarn
