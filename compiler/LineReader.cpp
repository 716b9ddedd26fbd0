#include "LineReader.h"

#include "compiler/PolishFormat.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarn {

namespace {

// Streamed files are read in blocks of this size.
constexpr uint64_t BlockSize = 1 << 20;

// One bit per byte of a 64-byte block: where it holds `c`.
struct TBlockMasks {
    uint64_t Lf;
    uint64_t Cr;
};

inline TBlockMasks ScanBlock(const char* p) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    TBlockMasks masks{0, 0};
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        masks.Lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))) << (16 * i);
        masks.Cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))) << (16 * i);
    }
    return masks;
#else
    TBlockMasks masks{0, 0};
    for (int i = 0; i < 64; ++i) {
        masks.Lf |= uint64_t(p[i] == '\n') << i;
        masks.Cr |= uint64_t(p[i] == '\r') << i;
    }
    return masks;
#endif
}

uint64_t RoundUpToPage(uint64_t offset, uint64_t page) {
    return (offset + page - 1) / page * page;
}

} // namespace

// Splits bytes into lines. Rare stray CRs are removed in place: the rest of the line moves
// up and CRs fill the bytes it leaves before the LF. A line's text never ends with a CR
// (each CR is either dropped or part of a CR LF), so trailing CRs are no text.
struct TLineSplitter {
    enum class TResult { NeedMore, ChunkEnd, FileEnd };

    // Splits data[.., to) from the start of the line in progress (the last entry of
    // lines.fStarts). On NeedMore, the line in progress is incomplete and is split again
    // once more data is there; `atEnd` says that no more data will come.
    static TResult Split(char* data, uint64_t to, TLineList& lines, bool atEnd) {
        TLineStarts& starts = lines.fStarts;
        uint64_t p = std::max(starts.back(), lines.fScanFrom);
        bool strayCr = lines.fStrayCr;
        TWriter out(data, lines);
        // Blocks of 64 bytes while the byte after the block can be read.
        while (p + 64 < to) {
            const TBlockMasks masks = ScanBlock(data + p);
            uint64_t events = masks.Lf;
            if (masks.Cr) {
                const uint64_t lfAfter = (masks.Lf >> 1) | (uint64_t(data[p + 64] == '\n') << 63);
                events |= masks.Cr & ~lfAfter;
            }
            while (events) {
                const uint64_t q = p + uint64_t(__builtin_ctzll(events));
                events &= events - 1;
                if (data[q] != '\n') {
                    strayCr = true;
                } else if (out.EndLine(q, strayCr)) {
                    return TResult::ChunkEnd;
                }
            }
            p += 64;
        }
        for (; p < to; ++p) {
            if (data[p] == '\n') {
                if (out.EndLine(p, strayCr))
                    return TResult::ChunkEnd;
            } else if (data[p] == '\r' && p + 1 < to && data[p + 1] != '\n') {
                strayCr = true;
            }
        }
        if (!atEnd) {
            // Every byte before the last is settled: it is no LF, and a CR among them is
            // known to be stray or not. The last may be a CR whose LF is still to come.
            out.Finish();
            lines.fScanFrom = std::max(starts.back(), to > 0 ? to - 1 : 0);
            lines.fStrayCr = strayCr;
            return TResult::NeedMore;
        }
        const uint64_t last = out.LineStart();
        if (last < to) { // a last line without terminator: none of its CRs is followed by LF
            DropCrs(data, last, to);
            out.Add(last, to, to + 1);
        }
        out.Finish();
        return TResult::FileEnd;
    }

  private:
    // Appends line starts to a list, keeping its end in a local; Finish() stores it, and
    // the destructor too, so every way out leaves the list counted.
    class TWriter {
      public:
        TWriter(char* data, TLineList& lines)
            : fData(data), fLines(lines), fBase(lines.fStarts.End() - lines.fStarts.size()),
              fEnd(lines.fStarts.End()), fLimit(lines.fStarts.Limit()) {}
        ~TWriter() { Finish(); }

        void Finish() { fLines.fStarts.SetEnd(fEnd); }
        uint64_t LineStart() const { return fEnd[-1]; }

        // The line in progress ends at the LF at `lf`. True when it ends the chunk.
        bool EndLine(uint64_t lf, bool& strayCr) {
            const uint64_t start = fEnd[-1];
            if (strayCr) {
                DropCrs(fData, start, lf);
                strayCr = false;
            }
            const TLineIndex index = Add(start, lf, lf + 1);
            if (index <= TChunkReader::ChunkEndIndex)
                return false;
            uint64_t length = lf - start;
            while (length > 0 && fData[start + length - 1] == '\r')
                --length;
            return length == SectionEndLine.size() &&
                   std::memcmp(fData + start, SectionEndLine.data(), SectionEndLine.size()) == 0;
        }

        // Ends the line that starts at `start`, whose stray CRs are gone and whose
        // terminator (or the end of the data) is at `end`, and starts one at `next`.
        // Returns the index of the line ended.
        TLineIndex Add(uint64_t start, uint64_t end, uint64_t next) {
            const TLineIndex index = fEnd - fBase - 1;
            // Only a line that begins with "[P" can be a section header: the walk over the
            // chunk looks at no other. Its bytes were just scanned, so this costs no trip to
            // memory.
            static_assert(PolygonHeader.starts_with("[P") && PoiHeader.starts_with("[P"));
            if (fData[start] == '[' && start + 1 < end && fData[start + 1] == 'P')
                fLines.fHeaderCandidates.push_back(index);
            if (fEnd == fLimit)
                Grow();
            *fEnd++ = next;
            return index;
        }

      private:
        void Grow() {
            TLineStarts& starts = fLines.fStarts;
            starts.SetEnd(fEnd);
            starts.reserve(std::max<size_t>(16, starts.capacity() * 2));
            fEnd = starts.End();
            fLimit = starts.Limit();
            fBase = fEnd - starts.size();
        }

        char* fData;
        TLineList& fLines;
        uint64_t* fBase;
        uint64_t* fEnd;
        uint64_t* fLimit;
    };

    // Moves the text of data[start, end) up over its CRs and fills the rest with CRs.
    static void DropCrs(char* data, uint64_t start, uint64_t end) {
        char* cr = static_cast<char*>(std::memchr(data + start, '\r', end - start));
        if (!cr)
            return;
        char* out = cr;
        for (const char* in = cr + 1; in < data + end; ++in)
            if (*in != '\r')
                *out++ = *in;
        std::memset(out, '\r', size_t(data + end - out));
    }
};

void TLineStarts::reserve(size_t capacity) {
    if (capacity <= fCapacity)
        return;
    std::unique_ptr<uint64_t[]> data(new uint64_t[capacity]); // no need to clear it
    if (fSize > 0)
        std::memcpy(data.get(), fData.get(), fSize * sizeof(uint64_t));
    fData = std::move(data);
    fCapacity = capacity;
}

TLineList::TLineList() = default;
TLineList::~TLineList() = default;

void TLineList::Release() {
    fStarts.release();
    std::vector<TLineIndex>().swap(fHeaderCandidates);
    std::vector<char>().swap(fOwned);
    fBytes = nullptr;
    fMappedFrom = fMappedTo = 0;
}

TChunkReader::TChunkReader(std::string path) : fPath(std::move(path)) {
    TOpenedFile file = OpenToRead(fPath);
    fFd = std::move(file.Fd);
    const struct stat& info = file.Status;
    if (S_ISREG(info.st_mode))
        fOpenedSize = uint64_t(info.st_size);
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        // Private and writable: removing a stray CR copies only that page.
        fMapping = std::make_unique<TMappedFile>(fFd.Get(), uint64_t(info.st_size));
        if (fMapping->Data()) {
            fMap = fMapping->Data();
            fMapSize = fMapping->Size();
            ::madvise(fMap, fMapSize, MADV_SEQUENTIAL);
        }
    } else if (S_ISREG(info.st_mode)) {
        fEndOfFile = true; // empty
    }
    if (!fMap)
        ::posix_fadvise(fFd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

TChunkReader::~TChunkReader() = default;

void TChunkReader::CheckUnchanged() const {
    struct stat info {};
    if (::fstat(fFd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return; // a pipe has no size to compare
    const auto size = uint64_t(info.st_size);
    const bool cut = fMapping && fMapping->CutShort();
    if (size == fOpenedSize && !cut)
        return;
    const std::string how = size != fOpenedSize ? "it was " + std::to_string(fOpenedSize) +
                                                      " bytes when it was opened and is " +
                                                      std::to_string(size) + " bytes now"
                                                : "it was cut short and written again";
    throw TMapFileError(fPath + ": the file changed while it was read: " + how);
}

bool TChunkReader::ReadChunk(TLineList& lines) {
    lines.fStarts.clear();
    lines.fHeaderCandidates.clear();
    // A mapped chunk holds at most one line per byte left, plus one without terminator, so a
    // small file needs no room for a million lines (8 MB, allocated with every file).
    uint64_t room = InitialLineRoom;
    if (fMap)
        room = std::min<uint64_t>(room, fMapSize - std::min(fPosition, fMapSize) + 2);
    if (lines.fStarts.capacity() < room)
        lines.fStarts.reserve(room);
    lines.fFirstLineNumber = fLinesBefore + 1;
    lines.fScanFrom = 0;
    lines.fStrayCr = false;
    const bool any = fMap ? ReadMappedChunk(lines) : ReadStreamedChunk(lines);
    fLinesBefore += uint64_t(lines.Count());
    return any;
}

void TChunkReader::ForgetMappedRange(TLineList& lines) const {
    // The pages that lie wholly in the chunk the list held are not needed again; giving
    // them back keeps the resident memory to about two chunks however large the file.
    static const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    const uint64_t from = RoundUpToPage(lines.fMappedFrom, page);
    const uint64_t to = lines.fMappedTo / page * page;
    if (fMap && to > from)
        ::madvise(fMap + from, to - from, MADV_DONTNEED);
    lines.fMappedFrom = lines.fMappedTo = 0;
}

bool TChunkReader::ReadMappedChunk(TLineList& lines) {
    ForgetMappedRange(lines);
    lines.fBytes = fMap;
    lines.fFileOffset = 0;
    if (fPosition >= fMapSize) {
        lines.fStarts.push_back(fPosition); // no lines
        return false;
    }
    lines.fStarts.push_back(fPosition);
    TLineSplitter::Split(fMap, fMapSize, lines, true);
    lines.fMappedFrom = fPosition;
    fPosition = std::min(lines.fStarts.back(), fMapSize);
    lines.fMappedTo = fPosition;
    return lines.Count() > 0;
}

bool TChunkReader::ReadStreamedChunk(TLineList& lines) {
    std::vector<char>& bytes = lines.fOwned;
    bytes.assign(fCarry.begin(), fCarry.end());
    fCarry.clear();
    lines.fStarts.push_back(0);
    lines.fFileOffset = fStreamedBefore;
    for (;;) {
        lines.fBytes = bytes.data();
        const auto result = TLineSplitter::Split(bytes.data(), bytes.size(), lines, fEndOfFile);
        if (result == TLineSplitter::TResult::ChunkEnd) {
            fCarry.assign(bytes.begin() + ptrdiff_t(lines.fStarts.back()), bytes.end());
            break;
        }
        if (result == TLineSplitter::TResult::FileEnd)
            break;
        const size_t size = bytes.size();
        bytes.resize(size + BlockSize);
        const uint64_t got = ReadSome(fFd.Get(), bytes.data() + size, BlockSize, fPath);
        bytes.resize(size + size_t(got));
        if (got == 0)
            fEndOfFile = true;
    }
    lines.fBytes = bytes.data();
    fStreamedBefore += bytes.size() - fCarry.size();
    return lines.Count() > 0;
}

} // namespace quarn
