#include "InputContent.h"

#include "store/Errors.h"
#include "store/FileIo.h"
#include "store/MapFormat.h"
#include "store/MapWalker.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <vector>

namespace quarn {

namespace {

struct TSignature {
    std::string_view Bytes; // at offset 0
    TContentKind Kind;
};

using namespace std::string_view_literals;

// The formats a file given by mistake is most often in: archives, pictures, documents and
// programs. Each signature is long enough that a text map or a compiled map never starts
// with it by chance; gzip's third byte is its only compression method.
constexpr std::array Signatures{
    TSignature{"\x1f\x8b\x08"sv, TContentKind::Gzip},
    TSignature{"BZh"sv, TContentKind::Bzip2},
    TSignature{"\xfd"
               "7zXZ\x00"sv,
               TContentKind::Xz},
    TSignature{"\x28\xb5\x2f\xfd"sv, TContentKind::Zstd},
    TSignature{"PK\x03\x04"sv, TContentKind::Zip},
    TSignature{"PK\x05\x06"sv, TContentKind::Zip},
    TSignature{"\x89PNG\r\n\x1a\n"sv, TContentKind::Png},
    TSignature{"\xff\xd8\xff"sv, TContentKind::Jpeg},
    TSignature{"%PDF-"sv, TContentKind::Pdf},
    TSignature{"\x7f"
               "ELF"sv,
               TContentKind::Program},
};

std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool StartsWith(std::span<const uint8_t> head, std::string_view prefix) {
    return AsText(head).substr(0, prefix.size()) == prefix;
}

// A PBF file starts with the size of its first blob's header (big-endian, small) and that
// header, whose first field is the blob's type: "OSMHeader", or "OSMData" in a file
// written without one.
bool IsOsmPbf(std::span<const uint8_t> head) {
    if (head.size() < 6)
        return false;
    const uint32_t headerSize =
        uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    if (headerSize == 0 || headerSize > 64 * 1024 || head[4] != 0x0a)
        return false;
    const std::string_view type = AsText(head.subspan(6)).substr(0, head[5]);
    return type == "OSMHeader" || type == "OSMData";
}

// A byte-order mark, or ASCII written as UTF-16 without one: every other byte NUL and the
// bytes between not.
bool IsUtf16(std::span<const uint8_t> head) {
    if (StartsWith(head, "\xff\xfe") || StartsWith(head, "\xfe\xff"))
        return true;
    const size_t n = std::min<size_t>(head.size(), 256) & ~size_t(1);
    if (n < 16)
        return false;
    for (const size_t zero : {size_t(0), size_t(1)}) {
        bool pattern = true;
        for (size_t i = 0; i < n && pattern; ++i)
            pattern = (i % 2 == zero) == (head[i] == 0);
        if (pattern)
            return true;
    }
    return false;
}

bool HasSectionHeaderLine(std::string_view text) {
    for (size_t line = 0; line < text.size();) {
        size_t at = text.find_first_not_of(" \t", line);
        if (at != std::string_view::npos && at + 1 < text.size() && text[at] == '[' &&
            std::isalpha(static_cast<unsigned char>(text[at + 1])))
            return true;
        const size_t end = text.find('\n', line);
        if (end == std::string_view::npos)
            break;
        line = end + 1;
    }
    return false;
}

bool IsOsmXml(std::string_view text) {
    if (text.starts_with("\xef\xbb\xbf"))
        text.remove_prefix(3);
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text[start] != '<')
        return false;
    return text.find("<osm") != std::string_view::npos;
}

// Text as a person writes it: no control bytes but the usual white space (and the old
// end-of-file mark), whatever the 8-bit encoding.
bool IsText(std::span<const uint8_t> head) {
    return std::all_of(head.begin(), head.end(), [](uint8_t c) {
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
               c == 0x1a;
    });
}

bool IsOnEarth(const TMapBounds& bounds) {
    constexpr int32_t maxX = 180 * MapUnitsPerDegree, maxY = 90 * MapUnitsPerDegree;
    return bounds.Left <= bounds.Right && bounds.Bottom <= bounds.Top && bounds.Left >= -maxX &&
           bounds.Right <= maxX && bounds.Bottom >= -maxY && bounds.Top <= maxY;
}

// The whole records in `head`, the first bytes of a file of `size` bytes, when they walk
// as a compiled map's without a fault as far as they go; none when they do not.
std::optional<uint64_t> WalkedRecords(std::span<const uint8_t> head, uint64_t size) {
    if (size < BoundsHeaderSize)
        return std::nullopt;
    uint64_t records = 0;
    TMapWalker walker([&records](const TRecordView&) { ++records; });
    if (!walker.Feed(head) || (size <= head.size() && !walker.Finish().WellFormed))
        return std::nullopt;
    return records;
}

// A compiled map has no signature: its bounds must be those of no point or lie on the
// earth, and the records after them walk without a fault, at least one of them whole
// (the block may end inside the next).
bool IsCompiledMap(std::span<const uint8_t> head, uint64_t size) {
    if (head.size() < BoundsHeaderSize)
        return false;
    const TMapBounds bounds = DecodeBounds(head.data());
    if (size == BoundsHeaderSize)
        return bounds == EmptyBounds || IsOnEarth(bounds);
    const std::optional<uint64_t> records = WalkedRecords(head, size);
    return IsOnEarth(bounds) && records && *records > 0;
}

// Whether nothing in `head` contradicts a compiled map, whatever the bounds say. A map
// that the walker takes is never refused for looking like something else, however its
// first bytes read.
bool MayStartCompiledMap(std::span<const uint8_t> head, uint64_t size) {
    return WalkedRecords(head, size).has_value();
}

// What a file of this content is called after "it looks like".
std::string_view ContentName(TContentKind kind) {
    switch (kind) {
    case TContentKind::Unknown:
        return "nothing known";
    case TContentKind::PolishMap:
        return "a Polish-format map";
    case TContentKind::Text:
        return "text";
    case TContentKind::Utf16Text:
        return "UTF-16 text";
    case TContentKind::CompiledMap:
        return "a compiled map";
    case TContentKind::Binary:
        return "a binary file, not text";
    case TContentKind::OsmPbf:
        return "OpenStreetMap PBF data";
    case TContentKind::OsmXml:
        return "OpenStreetMap XML";
    case TContentKind::Gzip:
        return "a gzip file";
    case TContentKind::Bzip2:
        return "a bzip2 file";
    case TContentKind::Xz:
        return "an xz file";
    case TContentKind::Zstd:
        return "a zstd file";
    case TContentKind::Zip:
        return "a zip archive";
    case TContentKind::Png:
        return "a PNG picture";
    case TContentKind::Jpeg:
        return "a JPEG picture";
    case TContentKind::Pdf:
        return "a PDF document";
    case TContentKind::Program:
        return "a program";
    }
    return "nothing known";
}

// Whether a file that shows `found` may hold `expected`: the same kind, or one that the
// reader itself tells apart better.
bool MayHold(TContentKind expected, TContentKind found) {
    if (found == expected || found == TContentKind::Unknown || expected == TContentKind::Unknown)
        return true;
    switch (expected) {
    case TContentKind::PolishMap:
        // A text file without any section compiles into an empty map.
        return found == TContentKind::Text;
    case TContentKind::CompiledMap:
    case TContentKind::OsmPbf:
        // A damaged one: its reader says where and how.
        return found == TContentKind::Binary;
    case TContentKind::OsmXml:
        // The XML parser says what is wrong with text, and reads UTF-16 too.
        return found == TContentKind::Text || found == TContentKind::Utf16Text;
    default:
        return false;
    }
}

} // namespace

TContentKind ContentKindOf(std::span<const uint8_t> head, uint64_t size) {
    if (head.empty())
        return TContentKind::Unknown;
    for (const TSignature& signature : Signatures)
        if (StartsWith(head, signature.Bytes))
            return signature.Kind;
    if (IsOsmPbf(head))
        return TContentKind::OsmPbf;
    if (IsUtf16(head))
        return TContentKind::Utf16Text;
    if (IsCompiledMap(head, size))
        return TContentKind::CompiledMap;
    const std::string_view text = AsText(head);
    if (HasSectionHeaderLine(text))
        return TContentKind::PolishMap;
    if (text.find('\0') != std::string_view::npos)
        return TContentKind::Binary;
    if (IsOsmXml(text))
        return TContentKind::OsmXml;
    return IsText(head) ? TContentKind::Text : TContentKind::Binary;
}

std::string ContentMismatchOf(const std::string& path, const TExpectedContent& expected,
                              TContentKind found) {
    if (MayHold(expected.Kind, found))
        return {};
    std::string text = path + " is not " + std::string(expected.Name) + ": ";
    if (expected.Kind == TContentKind::PolishMap && found == TContentKind::Utf16Text)
        return text + "it is UTF-16 text; save it in an 8-bit encoding, the code page of its "
                      "labels, and compile that";
    return text + "it looks like " + std::string(ContentName(found));
}

void CheckContent(const std::string& path, int fd, uint64_t size,
                  const TExpectedContent& expected) {
    std::vector<uint8_t> head(std::min(size, ContentHeadSize));
    head.resize(ReadAt(fd, head.data(), head.size(), 0, path));
    if (expected.Kind == TContentKind::CompiledMap && MayStartCompiledMap(head, size))
        return;
    const std::string mismatch = ContentMismatchOf(path, expected, ContentKindOf(head, size));
    if (!mismatch.empty())
        throw TQuarnError(mismatch);
}

} // namespace quarn
