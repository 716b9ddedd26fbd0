#include "LineReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarn {

namespace {

// Large enough to make system calls rare, small enough that a block is still in the
// cache when its lines are split.
constexpr uint64_t BlockSize = 1 << 20;
constexpr uint64_t NoCr = UINT64_MAX;

uint64_t FindCr(const char* bytes, uint64_t from, uint64_t to) {
    if (from >= to) return NoCr;
    const void* cr = std::memchr(bytes + from, '\r', to - from);
    return cr ? uint64_t(static_cast<const char*>(cr) - bytes) : NoCr;
}

// Drops every CR of a line in place (the line only shrinks) and returns its new length.
uint64_t DropCrs(char* line, uint64_t length) {
    char* cr = static_cast<char*>(std::memchr(line, '\r', length));
    if (!cr) return length;
    char* out = cr;
    for (const char* in = cr + 1; in < line + length; ++in)
        if (*in != '\r') *out++ = *in;
    return uint64_t(out - line);
}

} // namespace

TLineList::TLineList() = default;

TLineList::~TLineList() { std::free(fBytes); }

void TLineList::Release() {
    std::vector<TLineRef>().swap(fLines);
    std::free(fBytes);
    fBytes = nullptr;
    fSize = fCapacity = 0;
}

void TLineList::Reset(uint64_t firstLineNumber) {
    fLines.clear();
    if (fLines.capacity() < TChunkReader::InitialLineRoom)
        fLines.reserve(TChunkReader::InitialLineRoom);
    fSize = 0;
    fFirstLineNumber = firstLineNumber;
}

void TLineList::Reserve(uint64_t bytes) {
    if (bytes <= fCapacity) return;
    const uint64_t capacity = std::max(bytes, fCapacity * 2);
    // realloc keeps the bytes; lines hold offsets, so nothing points into the old block.
    void* grown = std::realloc(fBytes, capacity);
    if (!grown) throw std::bad_alloc();
    fBytes = static_cast<char*>(grown);
    fCapacity = capacity;
}

TChunkReader::TChunkReader(std::string path) : fPath(std::move(path)) {
    fFd = ::open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0) throw std::system_error(errno, std::generic_category(), "cannot open '" + fPath + "'");
    struct stat info {};
    if (::fstat(fFd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fFd);
        throw std::system_error(EISDIR, std::generic_category(), "cannot read '" + fPath + "'");
    }
    ::posix_fadvise(fFd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TChunkReader::~TChunkReader() {
    if (fFd >= 0) ::close(fFd);
}

bool TChunkReader::ReadBlock(TLineList& lines) {
    lines.Reserve(lines.fSize + BlockSize);
    for (;;) {
        const ssize_t got = ::read(fFd, lines.fBytes + lines.fSize, BlockSize);
        if (got > 0) {
            lines.fSize += uint64_t(got);
            return true;
        }
        if (got == 0) {
            fEndOfFile = true;
            return false;
        }
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "cannot read '" + fPath + "'");
    }
}

bool TChunkReader::ReadChunk(TLineList& lines) {
    lines.Reset(fLinesBefore + 1);
    lines.Reserve(std::max<uint64_t>(fCarry.size(), BlockSize));
    std::memcpy(lines.fBytes, fCarry.data(), fCarry.size());
    lines.fSize = fCarry.size();
    fCarry.clear();

    uint64_t start = 0;                        // first byte of the next line
    uint64_t nextCr = FindCr(lines.fBytes, 0, lines.fSize); // first CR at or after start
    for (;;) {
        const uint64_t size = lines.fSize;
        const void* lf = start < size ? std::memchr(lines.fBytes + start, '\n', size - start) : nullptr;
        if (!lf) {
            if (!fEndOfFile && ReadBlock(lines)) {
                if (nextCr == NoCr) nextCr = FindCr(lines.fBytes, size, lines.fSize);
                continue;
            }
            if (start < size) { // a last line without terminator
                const uint64_t length = DropCrs(lines.fBytes + start, size - start);
                lines.fLines.push_back({start, length});
            }
            break;
        }
        const uint64_t end = uint64_t(static_cast<const char*>(lf) - lines.fBytes);
        uint64_t length = end - start;
        if (nextCr < end) {
            // Rare: CR LF, or a stray CR inside the line.
            if (length > 0 && lines.fBytes[end - 1] == '\r') --length;
            length = DropCrs(lines.fBytes + start, length);
            nextCr = FindCr(lines.fBytes, end + 1, size);
        }
        lines.fLines.push_back({start, length});
        start = end + 1;
        if (lines.Count() - 1 > ChunkEndIndex && length == 5 &&
            std::memcmp(lines.fBytes + lines.fLines.back().Offset, "[END]", 5) == 0) {
            fCarry.assign(lines.fBytes + start, size - start);
            break;
        }
    }
    fLinesBefore += uint64_t(lines.Count());
    return lines.Count() > 0;
}

} // namespace quarn
