#include "LineReader.h"

#include "compiler/core/Errors.h"
#include "compiler/polish/BitCount.h"
#include "compiler/polish/PolishFormat.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quarn {

namespace {

// Files are read in blocks of this size, each split while it is in the cache.
constexpr uint64_t BlockSize = 1 << 20;
// Past its size a piece is read in blocks of this size, until its "[END]" line.
constexpr uint64_t EndSearchSize = 64 << 10;

// 64 bytes, loaded once and compared with any number of bytes: one bit per byte of the
// block where it holds the byte compared with.
class TBlock {
  public:
    explicit TBlock(const char* p) {
#if defined(__SSE2__)
        const auto* parts = reinterpret_cast<const __m128i*>(p);
        fPart0 = _mm_loadu_si128(parts);
        fPart1 = _mm_loadu_si128(parts + 1);
        fPart2 = _mm_loadu_si128(parts + 2);
        fPart3 = _mm_loadu_si128(parts + 3);
#else
        std::memcpy(fBytes, p, 64);
#endif
    }

    uint64_t Mask(char c) const {
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi8(c);
        const auto bits = [&](__m128i part) {
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(part, wanted))));
        };
        return bits(fPart0) | bits(fPart1) << 16 | bits(fPart2) << 32 | bits(fPart3) << 48;
#else
        uint64_t mask = 0;
        for (int i = 0; i < 64; ++i)
            mask |= uint64_t(fBytes[i] == c) << i;
        return mask;
#endif
    }

    static int Count(uint64_t mask) {
        return CountBits(mask);
    }

  private:
#if defined(__SSE2__)
    __m128i fPart0, fPart1, fPart2, fPart3;
#else
    char fBytes[64];
#endif
};

#if defined(__x86_64__) && defined(__GNUC__)
#define QUARN_WIDE_BLOCKS 1
// Code compiled for processors with AVX2 and a popcount instruction, called only where the
// processor has them. A function so marked takes in the code it inlines, so the callers
// of TWideBlock are marked with it and flattened; no other code is built for AVX2.
#define QUARN_WIDE __attribute__((target("avx2,popcnt")))

// TBlock 32 bytes at a time.
class TWideBlock {
  public:
    QUARN_WIDE explicit TWideBlock(const char* p) {
        const auto* parts = reinterpret_cast<const __m256i*>(p);
        fLow = _mm256_loadu_si256(parts);
        fHigh = _mm256_loadu_si256(parts + 1);
    }

    QUARN_WIDE uint64_t Mask(char c) const {
        const __m256i wanted = _mm256_set1_epi8(c);
        return uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(fLow, wanted)))) |
               uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(fHigh, wanted)))) << 32;
    }

    QUARN_WIDE static int Count(uint64_t mask) { return __builtin_popcountll(mask); }

  private:
    __m256i fLow, fHigh;
};

bool ProcessorHasWideBlocks() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
#else
bool ProcessorHasWideBlocks() {
    return false;
}
#endif

// Whether splitting and skipping read 32 bytes at a time: where the processor can.
bool gWideBlocks = ProcessorHasWideBlocks();

// The bits below bit `n`, for n from 0 to 63.
inline uint64_t BitsBelow(int n) {
    return (uint64_t(1) << n) - 1;
}

// The offset of the first LF in bytes[from, end), or `end`. Most lines are short: their
// first 64 bytes are looked at here, 16 at a time, without a call; memchr takes the rest.
inline uint64_t FindLf(const char* bytes, uint64_t from, uint64_t end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (int i = 0; i < 4 && from + 16 <= end; ++i, from += 16) {
        const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
        if (const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(part, lf)))
            return from + uint64_t(__builtin_ctz(unsigned(found)));
    }
#endif
    const void* found = std::memchr(bytes + from, '\n', end - from);
    return found ? uint64_t(static_cast<const char*>(found) - bytes) : end;
}

// Where skipping over whole blocks stopped: at the first line start found whose byte is
// one of those looked for, or past the last whole block, with the index of the line
// there and whether that byte starts a line.
struct TSkipStop {
    uint64_t At = 0;
    TLineIndex Index = 0;
    uint64_t LineStarts = 0;
    bool Found = false;
};

template <typename TBlockOf64>
inline TSkipStop SkipBlocks(const char* bytes, uint64_t p, uint64_t end, TLineIndex index,
                            uint64_t lineStarts, char first, char orFirst) {
    for (; p + 64 <= end; p += 64) {
        const TBlockOf64 block(bytes + p);
        const uint64_t lf = block.Mask('\n');
        const uint64_t found = ((lf << 1) | lineStarts) & (block.Mask(first) | block.Mask(orFirst));
        if (found) {
            const int bit = __builtin_ctzll(found);
            return {p + uint64_t(bit), index + TBlockOf64::Count(lf & BitsBelow(bit)), 1, true};
        }
        index += TBlockOf64::Count(lf);
        lineStarts = lf >> 63;
    }
    return {p, index, lineStarts, false};
}

#if defined(QUARN_WIDE_BLOCKS)
QUARN_WIDE __attribute__((flatten)) TSkipStop SkipWideBlocks(const char* bytes, uint64_t p,
                                                             uint64_t end, TLineIndex index,
                                                             uint64_t lineStarts, char first,
                                                             char orFirst) {
    return SkipBlocks<TWideBlock>(bytes, p, end, index, lineStarts, first, orFirst);
}
#endif

// SkipBlocks with the widest compares the processor has.
TSkipStop SkipWholeBlocks(const char* bytes, uint64_t p, uint64_t end, TLineIndex index,
                          uint64_t lineStarts, char first, char orFirst) {
#if defined(QUARN_WIDE_BLOCKS)
    if (gWideBlocks)
        return SkipWideBlocks(bytes, p, end, index, lineStarts, first, orFirst);
#endif
    return SkipBlocks<TBlock>(bytes, p, end, index, lineStarts, first, orFirst);
}

// The next byte of a line that may be "[END]", its CRs left out wherever they stand: how
// much of "[END]" the line has matched with it, from `matched` before it, or -1 once it
// can be no "[END]" line. The splitter and the count ahead judge a line by it alike.
inline int MatchSectionEnd(int matched, char byte) {
    if (byte == '\r')
        return matched;
    const auto next = size_t(matched);
    return next < SectionEndLine.size() && byte == SectionEndLine[next] ? matched + 1 : -1;
}

// Where counting LFs stopped: just past the wanted-th LF, or at the end of the bytes, with
// the LFs counted.
struct TLfCount {
    uint64_t At = 0;
    TLineIndex Lfs = 0;
};

template <typename TBlockOf64>
inline TLfCount CountLfs(const char* bytes, uint64_t p, uint64_t end, TLineIndex wanted) {
    TLineIndex lfs = 0;
    for (; p + 64 <= end; p += 64) {
        uint64_t lf = TBlockOf64(bytes + p).Mask('\n');
        const int n = TBlockOf64::Count(lf);
        if (lfs + n >= wanted) {
            for (; lfs + 1 < wanted; ++lfs)
                lf &= lf - 1; // drops the LFs before the wanted one
            return {p + uint64_t(__builtin_ctzll(lf)) + 1, wanted};
        }
        lfs += n;
    }
    for (; p < end; ++p)
        if (bytes[p] == '\n' && ++lfs == wanted)
            return {p + 1, lfs};
    return {end, lfs};
}

#if defined(QUARN_WIDE_BLOCKS)
QUARN_WIDE __attribute__((flatten)) TLfCount CountWideLfs(const char* bytes, uint64_t p,
                                                          uint64_t end, TLineIndex wanted) {
    return CountLfs<TWideBlock>(bytes, p, end, wanted);
}
#endif

// CountLfs with the widest compares the processor has; `wanted` is 1 or more.
TLfCount CountLfsUpTo(const char* bytes, uint64_t p, uint64_t end, TLineIndex wanted) {
#if defined(QUARN_WIDE_BLOCKS)
    if (gWideBlocks)
        return CountWideLfs(bytes, p, end, wanted);
#endif
    return CountLfs<TBlock>(bytes, p, end, wanted);
}

uint64_t RoundUpToPage(uint64_t offset, uint64_t page) {
    return (offset + page - 1) / page * page;
}

} // namespace

// Splits bytes into lines: counts the LFs 64 bytes at a time, notes the lines that begin
// with "[P" (but for "[POLYL") and finds where the piece or the chunk ends. Rare stray CRs
// are removed in place: the rest of the line moves up and CRs fill the bytes it leaves
// before the LF. A line's text never ends with a CR (each CR is either dropped or part of
// a CR LF), so trailing CRs are no text.
struct TLineSplitter {
    enum class TResult { NeedMore, PieceEnd, ChunkEnd, FileEnd };

    // Where splitting goes on: at ScanFrom, inside (or at the start of) the line with
    // index Lines in the chunk. Every byte before ScanFrom is settled: LFs counted, stray
    // CRs dropped. A line that can only be settled whole waits at its start for its LF,
    // which is looked for from LfFrom on, so no byte of it is looked at more than twice
    // however long it is and however many blocks it comes in.
    struct TState {
        uint64_t ScanFrom = 0;
        TLineIndex Lines = 0;
        uint64_t LfFrom = 0; // past ScanFrom: no LF in data[ScanFrom, LfFrom)
    };

    // Splits data[begin, to) on from `state`; the piece is data[begin, ...), and an "[END]"
    // line that starts at `pieceFrom` or later ends it. On PieceEnd, ChunkEnd and FileEnd
    // the piece's end and end index are in `lines`. On NeedMore the last line may be
    // incomplete and splitting goes on once more data is there; `atEnd` says that no more
    // data will come.
    static TResult Split(char* data, uint64_t begin, uint64_t to, uint64_t pieceFrom, bool atEnd,
                         TState& state, TLineList& lines) {
#if defined(QUARN_WIDE_BLOCKS)
        if (gWideBlocks)
            return SplitWide(data, begin, to, pieceFrom, atEnd, state, lines);
#endif
        return SplitWith<TBlock>(data, begin, to, pieceFrom, atEnd, state, lines);
    }

  private:
#if defined(QUARN_WIDE_BLOCKS)
    QUARN_WIDE __attribute__((flatten)) static TResult SplitWide(char* data, uint64_t begin,
                                                                 uint64_t to, uint64_t pieceFrom,
                                                                 bool atEnd, TState& state,
                                                                 TLineList& lines) {
        return SplitWith<TWideBlock>(data, begin, to, pieceFrom, atEnd, state, lines);
    }
#endif

    template <typename TBlockOf64>
    static TResult SplitWith(char* data, uint64_t begin, uint64_t to, uint64_t pieceFrom,
                             bool atEnd, TState& state, TLineList& lines) {
        uint64_t p = state.ScanFrom;
        TLineIndex count = state.Lines; // the index of the line that p lies in
        if (state.LfFrom > p && !atEnd &&
            !std::memchr(data + state.LfFrom, '\n', to - state.LfFrom)) {
            state.LfFrom = to; // the waiting line's end is still to come
            return TResult::NeedMore;
        }
        auto& candidates = lines.fHeaderCandidates;
        // Splitting goes on at `from` once more data is there, `waits` when the line there
        // has no LF yet: what it noted from there on is noted again then.
        const auto needMore = [&](uint64_t from, TLineIndex index, bool waits = false) {
            while (!candidates.empty() && candidates.back().Offset >= from)
                candidates.pop_back();
            state = {from, index, waits ? to : 0};
            return TResult::NeedMore;
        };
        // The "[END]" line `index` whose LF is at `lf` ends the piece, and the chunk too
        // past the millionth line.
        const auto pieceEnd = [&](uint64_t lf, TLineIndex index) {
            lines.fEnd = lf + 1;
            lines.fEndIndex = index + 1;
            lines.fEndsChunk = index > TChunkReader::ChunkEndIndex;
            return lines.fEndsChunk ? TResult::ChunkEnd : TResult::PieceEnd;
        };
        // Only a line that begins with "[P" can be a section header.
        static_assert(PolygonHeader.starts_with("[P") && PoiHeader.starts_with("[P"));
        char tail[64]; // the last bytes of the data, when they are no whole block
        for (;;) {
            // A whole block while the byte after it can be read: a CR's LF may be there.
            const bool whole = p + 64 < to;
            if (!whole && !atEnd)
                return needMore(p, count);
            if (p >= to)
                break;
            const uint64_t size = whole ? 64 : to - p;
            if (!whole) {
                std::memset(tail, 0, sizeof tail);
                std::memcpy(tail, data + p, size);
            }
            const TBlockOf64 block(whole ? data + p : tail);
            const uint64_t valid = size == 64 ? ~uint64_t(0) : BitsBelow(int(size));
            const uint64_t lf = block.Mask('\n') & valid;
            const uint64_t cr = block.Mask('\r') & valid;
            const uint64_t lfAfter = (lf >> 1) | (uint64_t(whole && data[p + 64] == '\n') << 63);
            const uint64_t stray = cr & ~lfAfter;
            // The lines that begin with "[" up to the first stray CR; a line with a stray
            // CR is looked at once its CRs are gone.
            const uint64_t starts = (lf << 1) | uint64_t(p == begin || data[p - 1] == '\n');
            uint64_t opens = starts & block.Mask('[') & valid;
            if (stray)
                opens &= BitsBelow(__builtin_ctzll(stray));
            if (opens) {
                // Only past the millionth line, or from pieceFrom on, can an "[END]" line
                // end the piece.
                const bool endsPiece =
                    count + TBlockOf64::Count(lf) > TChunkReader::ChunkEndIndex ||
                    p + 64 > pieceFrom;
                const uint64_t secondP =
                    (block.Mask('P') >> 1) | (uint64_t(whole && data[p + 64] == 'P') << 63);
                for (; opens; opens &= opens - 1) {
                    const int bit = __builtin_ctzll(opens);
                    const uint64_t start = p + uint64_t(bit);
                    const TLineIndex index = count + TBlockOf64::Count(lf & BitsBelow(bit));
                    if (secondP >> bit & 1) {
                        if (!IsPolyline(data + start, to - start))
                            candidates.push_back({index, start});
                        continue;
                    }
                    if (!endsPiece || (index <= TChunkReader::ChunkEndIndex && start < pieceFrom))
                        continue;
                    const char* end =
                        static_cast<const char*>(std::memchr(data + start, '\n', to - start));
                    if (!end && !atEnd)
                        return needMore(start, index, true); // its end is still to come
                    if (end && IsSectionEnd(data + start, end)) {
                        DropCrs(data, start, uint64_t(end - data));
                        return pieceEnd(uint64_t(end - data), index);
                    }
                }
            }
            if (!stray) {
                count += TBlockOf64::Count(lf);
                p += size;
                continue;
            }
            // A stray CR: its line loses its CRs, and splitting goes on at its LF.
            const int bit = __builtin_ctzll(stray);
            const uint64_t cr0 = p + uint64_t(bit);
            const TLineIndex index = count + TBlockOf64::Count(lf & BitsBelow(bit));
            const void* lfBefore = ::memrchr(data + begin, '\n', cr0 - begin);
            const uint64_t start =
                lfBefore ? uint64_t(static_cast<const char*>(lfBefore) - data) + 1 : begin;
            const char* end = static_cast<const char*>(std::memchr(data + cr0, '\n', to - cr0));
            if (!end && !atEnd)
                return needMore(start, index, true);
            const uint64_t stop = end ? uint64_t(end - data) : to;
            // The line's first two bytes change only where one of them is a CR.
            const auto isCandidate = [&] {
                return data[start] == '[' && start + 1 < stop && data[start + 1] == 'P';
            };
            const bool wasCandidate = isCandidate();
            DropCrs(data, start, stop);
            if (isCandidate() && !wasCandidate)
                candidates.push_back({index, start});
            if (end && (index > TChunkReader::ChunkEndIndex || start >= pieceFrom) &&
                IsSectionEnd(data + start, end))
                return pieceEnd(stop, index);
            p = stop;
            count = index;
        }
        lines.fEnd = to;
        lines.fEndIndex = count + TLineIndex(to > begin && data[to - 1] != '\n');
        lines.fEndsChunk = true;
        return TResult::FileEnd;
    }

    // Whether the line at `line` (with `size` bytes of data from it on) is surely no
    // header: a "[POLYLINE]" and the like, which begin with "[POLYL". A CR among those
    // bytes, or fewer bytes than that, leaves it a candidate.
    static bool IsPolyline(const char* line, uint64_t size) {
        static constexpr std::string_view Polyline = "[POLYL";
        static_assert(!PolygonHeader.starts_with(Polyline) && !PoiHeader.starts_with(Polyline));
        return size >= Polyline.size() && std::memcmp(line, Polyline.data(), Polyline.size()) == 0;
    }

    // Whether the text [from, to), its CRs left out, is exactly "[END]".
    static bool IsSectionEnd(const char* from, const char* to) {
        int matched = 0;
        for (; from < to && matched >= 0; ++from)
            matched = MatchSectionEnd(matched, *from);
        return matched == int(SectionEndLine.size());
    }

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

void TLineCursor::MoveTo(TLinePlace place) {
    fIndex = place.Index;
    // Never past the chunk's end, even where its lines are fewer than counted: a file cut
    // short under the mapping reads as zeros, which hold no LF.
    fOffset = std::min(place.Offset, fLines->fEnd);
    fTextEnd = fOffset;
    if (AtEnd())
        return;
    fTextEnd = FindLf(fLines->fBytes, fOffset, fLines->fEnd);
}

bool TLineCursor::Skip(char first, char orFirst, bool fromThisLine) {
    if (AtEnd())
        return false;
    const char* bytes = fLines->fBytes;
    const uint64_t end = fLines->fEnd;
    uint64_t p = fOffset;
    TLineIndex index = fIndex;
    // Whether p starts a line that counts: from the next line on, only the bytes after an
    // LF do, and this line's own LF is counted as the walk passes it.
    uint64_t lineStarts = fromThisLine ? 1 : 0;
    const TSkipStop stop = SkipWholeBlocks(bytes, p, end, index, lineStarts, first, orFirst);
    if (stop.Found) {
        MoveTo({stop.Index, stop.At});
        return true;
    }
    p = stop.At;
    index = stop.Index;
    lineStarts = stop.LineStarts;
    for (; p < end; ++p) {
        if (lineStarts && (bytes[p] == first || bytes[p] == orFirst)) {
            MoveTo({index, p});
            return true;
        }
        lineStarts = bytes[p] == '\n';
        index += TLineIndex(lineStarts);
    }
    MoveTo(fLines->End());
    return false;
}

namespace detail {

void UseWideBlocks(bool use) {
    gWideBlocks = use && ProcessorHasWideBlocks();
}

} // namespace detail

TLineList::TLineList() = default;
TLineList::~TLineList() = default;

TLinePlace TLineList::PlaceOf(TLineIndex index) const {
    TLineCursor cursor(*this, First());
    while (cursor.Index() < index && !cursor.AtEnd())
        cursor.Next();
    return cursor.Place();
}

void TLineList::Release() {
    decltype(fHeaderCandidates)().swap(fHeaderCandidates);
    fOwned.Release();
    fBytes = nullptr;
    fBegin = fEnd = 0;
    fFirstIndex = fEndIndex = 0;
    fEndsChunk = false;
    fMappedFrom = fMappedTo = 0;
}

TChunkReader::TChunkReader(std::string path) : fPath(std::move(path)) {
    TOpenedFile file = OpenToRead(fPath);
    fFd = std::move(file.Fd);
    const struct stat& info = file.Status;
    if (S_ISREG(info.st_mode)) {
        fOpenedSize = uint64_t(info.st_size);
        fEndOfFile = fOpenedSize == 0;
    }
    ::posix_fadvise(fFd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // Each page is read once: without this the system marks every page read as used
    // again, moving it between its lists under a lock (1% of the samples of a compile).
    ::posix_fadvise(fFd.Get(), 0, 0, POSIX_FADV_NOREUSE);
}

bool TChunkReader::MapFrom(uint64_t offset) {
    auto mapping = std::make_unique<TMappedFile>(fFd.Get(), fOpenedSize);
    if (!mapping->Data())
        return false;
    fMapping = std::move(mapping);
    fMap = fMapping->Data();
    fMapSize = fMapping->Size();
    ::madvise(fMap, fMapSize, MADV_SEQUENTIAL);
    fPosition = offset;
    return true;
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

std::optional<TChunkExtent> TChunkReader::CountChunk(uint64_t fileBegin, uint64_t maxBytes) const {
    if (fOpenedSize == 0 || fileBegin > fOpenedSize)
        return std::nullopt;
    const uint64_t limit = fileBegin + std::min(maxBytes, fOpenedSize - fileBegin);
    // Small enough to stay in the cache between the read and the count.
    constexpr uint64_t BufferSize = 256 << 10;
    const auto buffer = std::make_unique_for_overwrite<char[]>(BufferSize);
    const char* data = buffer.get();
    TLineIndex lines = 0; // the LFs passed: the index of the line read
    // Past the millionth line: how much of "[END]" the line read has matched, its CRs left
    // out, or -1 once it can be no "[END]" line.
    int matched = 0;
    char last = '\n'; // the last byte read
    for (uint64_t at = fileBegin; at < limit;) {
        const uint64_t got =
            ReadAt(fFd.Get(), buffer.get(), std::min(BufferSize, limit - at), at, fPath);
        if (got == 0)
            return std::nullopt; // the file is shorter than it was: reading will say so
        for (uint64_t p = 0; p < got;) {
            if (lines <= ChunkEndIndex) {
                // No line up to the millionth can end the chunk: only LFs are counted.
                const TLfCount count = CountLfsUpTo(data, p, got, ChunkEndIndex + 1 - lines);
                lines += count.Lfs;
                p = count.At;
                continue;
            }
            const void* lf = std::memchr(data + p, '\n', got - p);
            const uint64_t stop = lf ? uint64_t(static_cast<const char*>(lf) - data) : got;
            for (; p < stop && matched >= 0; ++p)
                matched = MatchSectionEnd(matched, data[p]);
            if (!lf)
                break; // the line goes on in the next block
            if (matched == int(SectionEndLine.size()))
                return TChunkExtent{lines + 1, at + stop + 1};
            ++lines;
            matched = 0;
            p = stop + 1;
        }
        last = data[got - 1];
        at += got;
    }
    if (limit < fOpenedSize)
        return std::nullopt; // longer than the look ahead goes
    // The chunk ends with the file, perhaps in a line without an LF.
    return TChunkExtent{lines + TLineIndex(last != '\n'), fOpenedSize};
}

bool TChunkReader::ReadPiece(TLineList& lines, TLargeArray<char>& bytes, uint64_t pieceBytes) {
    lines.fFirstLineNumber = fLinesBefore + 1;
    lines.fBegin = lines.fEnd = 0;
    lines.fFirstIndex = lines.fEndIndex = fChunkLines;
    lines.fEndsChunk = false;
    lines.fHeaderCandidates.clear();
    const bool any =
        fMap ? ReadMappedPiece(lines, pieceBytes) : ReadBufferedPiece(lines, bytes, pieceBytes);
    fChunkLines = lines.fEndIndex;
    if (lines.fEndsChunk) {
        fLinesBefore += uint64_t(fChunkLines);
        fChunkLines = 0;
    }
    return any;
}

void TChunkReader::ForgetMappedRange(TLineList& lines) const {
    // The pages that lie wholly in the lines the list held are not needed again; giving
    // them back keeps the resident memory to a few pieces however large the file (and the
    // page on each border between two pieces, which neither gives back).
    static const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    const uint64_t from = RoundUpToPage(lines.fMappedFrom, page);
    const uint64_t to = lines.fMappedTo / page * page;
    if (fMap && to > from)
        ::madvise(fMap + from, to - from, MADV_DONTNEED);
    lines.fMappedFrom = lines.fMappedTo = 0;
}

bool TChunkReader::ReadMappedPiece(TLineList& lines, uint64_t pieceBytes) {
    ForgetMappedRange(lines);
    lines.fBytes = fMap;
    lines.fFileOffset = 0;
    lines.fBegin = lines.fEnd = fPosition;
    if (fPosition >= fMapSize)
        return false;
    TLineSplitter::TState state{fPosition, fChunkLines};
    const uint64_t pieceFrom = fPosition + std::min(pieceBytes, fMapSize - fPosition);
    TLineSplitter::Split(fMap, fPosition, fMapSize, pieceFrom, true, state, lines);
    lines.fMappedFrom = fPosition;
    fPosition = lines.fEnd;
    lines.fMappedTo = fPosition;
    return lines.Count() > 0;
}

bool TChunkReader::ReadBufferedPiece(TLineList& lines, TLargeArray<char>& bytes,
                                     uint64_t pieceBytes) {
    bytes.resize_for_overwrite(fCarry.size());
    if (!fCarry.empty())
        std::memcpy(bytes.data(), fCarry.data(), fCarry.size());
    fCarry.clear();
    lines.fFileOffset = fBytesBefore;
    TLineSplitter::TState state{0, fChunkLines};
    for (;;) {
        const auto result = TLineSplitter::Split(bytes.data(), 0, bytes.size(), pieceBytes,
                                                 fEndOfFile, state, lines);
        if (result == TLineSplitter::TResult::PieceEnd ||
            result == TLineSplitter::TResult::ChunkEnd) {
            fCarry.assign(bytes.data() + lines.fEnd, bytes.data() + bytes.size());
            break;
        }
        if (result == TLineSplitter::TResult::FileEnd)
            break;
        if (fOpenedSize > 0 && bytes.size() > LargestReadChunk && MapFrom(fBytesBefore)) {
            bytes.Release();
            lines.fHeaderCandidates.clear();
            return ReadMappedPiece(lines, pieceBytes);
        }
        // A regular file is read up to the size it had when it was opened, as a mapping
        // would hold it; a pipe to its end. The piece's bytes are all that was read since
        // the earlier pieces. Past pieceBytes the piece ends at the next "[END]" line, which
        // is near: what is read past it is copied into the next piece, so that is read in
        // small blocks.
        const size_t size = bytes.size();
        uint64_t want = size < pieceBytes ? std::min(BlockSize, pieceBytes - size) : EndSearchSize;
        if (fOpenedSize > 0)
            want = std::min(want, fOpenedSize - (fBytesBefore + size));
        bytes.resize_for_overwrite(size + want);
        const uint64_t got = want ? ReadSome(fFd.Get(), bytes.data() + size, want, fPath) : 0;
        bytes.resize_for_overwrite(size + got);
        if (got == 0)
            fEndOfFile = true;
    }
    lines.fBytes = bytes.data();
    fBytesBefore += lines.fEnd;
    return lines.Count() > 0;
}

} // namespace quarn
