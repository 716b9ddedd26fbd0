#pragma once
// Reading a Polish-format file as a sequence of chunks of lines. A file is read in large
// blocks into a buffer of the piece, which is kept for a later piece, and a line is a view
// into it, so no line costs a copy or an allocation. Splitting a chunk counts its lines and
// notes only the few that can be section headers.
#include "compiler/core/Errors.h"
#include "compiler/polish/Errors.h"
#include "store/Errors.h"
#include "store/FileIo.h"
#include "store/LargeAllocator.h"
#include "store/LargeArray.h"
#include "store/MappedFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

namespace detail {
/// Splitting and skipping compare 32 bytes at a time where the processor can (AVX2), 16
/// otherwise; tests turn the wider way off (and on again) to check both. Not to be called
/// while any thread splits or skips.
void UseWideBlocks(bool use);
} // namespace detail

/// An index into the lines of a chunk. Wider than the 32 bits of the format's counts,
/// since a file without "[END]" lines makes one chunk of any number of lines.
using TLineIndex = int64_t;

/// Where a line of a chunk is: its index and the offset of its first byte.
struct TLinePlace {
    TLineIndex Index = 0;
    uint64_t Offset = 0;
};

/// The lines of one chunk, or of a piece of one, indexed in file order from 0 at the
/// chunk's first line: their bytes, how many lines they hold, and where the lines are that
/// can be section headers. No other line is indexed: a line is found by walking to it with
/// a TLineCursor, which reads the bytes that the walk reads anyway, so splitting a chunk
/// writes nothing for most lines. Lines hold neither LF nor CR.
///
/// A piece ends at an "[END]" line or where its chunk does, so a section closed by its
/// "[END]" never spans two pieces, and walking a chunk piece by piece finds what walking
/// it whole finds.
class TLineList {
  public:
    TLineList();
    ~TLineList();
    TLineList(const TLineList&) = delete;
    TLineList& operator=(const TLineList&) = delete;

    TLineIndex Count() const { return fEndIndex - fFirstIndex; }
    /// Whether these are the last lines of their chunk.
    bool EndsChunk() const { return fEndsChunk; }

    /// The lines that begin with "[P", in order: the only lines that can be section headers
    /// ("[POLYGON]", "[POI]"). Splitting notes them, as it reads every byte anyway, so the
    /// walk over a chunk reads no line outside the sections it looks into. Lines that
    /// surely begin with "[POLYL" (roads, most of them) are left out.
    std::span<const TLinePlace> HeaderCandidates() const { return fHeaderCandidates; }

    /// The first line (or the end, when there is none).
    TLinePlace First() const { return {fFirstIndex, fBegin}; }
    /// Past the last line.
    TLinePlace End() const { return {fEndIndex, fEnd}; }
    /// The line at `index`, walked to from the first line: for a failure's message and
    /// for tests, never for the walk over a chunk.
    TLinePlace PlaceOf(TLineIndex index) const;

    /// The bytes from the line at `place` to the end of the lines, their LFs and CRs
    /// included: for reading a few short lines of a known shape at once.
    std::string_view TextFrom(TLinePlace place) const {
        const uint64_t from = std::min(place.Offset, fEnd);
        return {fBytes + from, fEnd - from};
    }

    /// The offsets in the file of the first byte and of the byte after the last.
    uint64_t FileBegin() const { return fFileOffset + fBegin; }
    uint64_t FileEnd() const { return fFileOffset + fEnd; }

    /// The number, counted from 1 in the whole file, of the chunk's line `index`.
    uint64_t FileLineNumber(TLineIndex index) const { return fFirstLineNumber + uint64_t(index); }

    /// Empties the list and gives its memory back.
    void Release();

  private:
    friend class TChunkReader;
    friend class TLineCursor;
    friend struct TLineSplitter;

    // The lines are fBytes[fBegin, fEnd), each but perhaps the file's last ending with an
    // LF, with the indices [fFirstIndex, fEndIndex) in their chunk.
    // fOwned or the bytes ReadPiece was given, or the mapping of a file with very large
    // chunks
    const char* fBytes = nullptr;
    uint64_t fBegin = 0;
    uint64_t fEnd = 0;
    TLineIndex fFirstIndex = 0;
    TLineIndex fEndIndex = 0;
    bool fEndsChunk = false;
    std::vector<TLinePlace, TLargeAllocator<TLinePlace>> fHeaderCandidates;
    TLargeArray<char> fOwned;                // the chunk's bytes, unless read into others
    uint64_t fFirstLineNumber = 1;           // of the chunk's first line
    uint64_t fFileOffset = 0;                // the file offset of fBytes[0]
    uint64_t fMappedFrom = 0, fMappedTo = 0; // the lines' byte range in the mapping
};

/// Walks the lines of a chunk in order, from a line on. Copies are cheap: a walk can look
/// ahead with a copy and go on from where the copy stopped.
class TLineCursor {
  public:
    TLineCursor(const TLineList& lines, TLinePlace place) : fLines(&lines) { MoveTo(place); }

    TLinePlace Place() const { return {fIndex, fOffset}; }
    TLineIndex Index() const { return fIndex; }
    bool AtEnd() const { return fIndex >= fLines->fEndIndex; }

    /// The text of the line; throws TLineIndexError past the last line.
    std::string_view Line() const {
        if (AtEnd())
            throw TLineIndexError(fIndex);
        // Its text never ends with a CR: a CR before the LF belongs to the terminator, and
        // the splitter moved the text of a line with stray CRs up and filled the rest
        // with CRs.
        uint64_t end = fTextEnd;
        while (end > fOffset && fLines->fBytes[end - 1] == '\r')
            --end;
        return {fLines->fBytes + fOffset, end - fOffset};
    }

    /// Moves to the next line.
    void Next() { MoveTo(NextPlace()); }
    /// Where the next line is.
    TLinePlace NextPlace() const { return {fIndex + 1, fTextEnd + 1}; }

    /// Moves to the first line from this one on whose text begins with `first` or
    /// `orFirst`, 64 bytes at a time; false, at the end, when there is none. The lines
    /// passed are counted, not looked at.
    bool SkipToLineStarting(char first, char orFirst) { return Skip(first, orFirst, true); }
    /// The same from the next line on: Next and SkipToLineStarting, without looking for
    /// the end of the next line, which skipping may pass over anyway.
    bool SkipToLaterLineStarting(char first, char orFirst) { return Skip(first, orFirst, false); }

  private:
    void MoveTo(TLinePlace place);
    bool Skip(char first, char orFirst, bool fromThisLine);

    const TLineList* fLines;
    TLineIndex fIndex = 0;
    uint64_t fOffset = 0;
    uint64_t fTextEnd = 0; // the line's LF, or the chunk's end for a last line without one
};

/// Where a chunk ends, as a look ahead finds it before the chunk is read.
struct TChunkExtent {
    TLineIndex Lines = 0; // the chunk's lines
    uint64_t FileEnd = 0; // the offset of the byte after its last
};

/// Reads a file chunk by chunk, or piece by piece. A chunk ends at the end of the file, or
/// with the first line that is exactly "[END]" at an index above 1000000, so a section
/// closed by its "[END]" never spans two chunks; a piece of a chunk ends with the first
/// such line that starts a given number of bytes into it, or where the chunk ends. A line
/// ends at LF or CR LF; any other CR is dropped; a last line without terminator counts.
/// Failures of the system become std::system_error naming the file. One thread may read
/// the next piece while others work on the lines of earlier ones.
///
/// Reading into a buffer that is used again and again costs less than mapping the file,
/// whose every page the system must map and unmap. A piece of a regular file that grows
/// past LargestReadChunk (a file without "[END]" lines is one chunk and one piece) is
/// split from a mapping of the file instead, as are the pieces after it, so its bytes stay
/// in the page cache and not in the process's memory.
class TChunkReader {
  public:
    /// The index above which an "[END]" line closes a chunk.
    static constexpr TLineIndex ChunkEndIndex = 1000000;
    /// The most bytes that a piece of a regular file is read into memory for.
    static constexpr uint64_t LargestReadChunk = uint64_t(64) << 20;
    /// A piece as large as its chunk.
    static constexpr uint64_t WholeChunk = UINT64_MAX;

    explicit TChunkReader(std::string path);
    ~TChunkReader();
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;

    /// Fills `lines` with the next chunk; false, with `lines` empty, at the end of the file.
    /// What `lines` held before is given up.
    bool ReadChunk(TLineList& lines) { return ReadPiece(lines, lines.fOwned, WholeChunk); }
    /// Fills `lines` with the next piece of the chunk that the last piece did not end (or of
    /// the next chunk), its bytes read into `bytes`: the piece ends at the first "[END]"
    /// line from `pieceBytes` bytes on, or where its chunk does. False, with `lines`
    /// empty, at the end of the file. The lines can be read until `bytes` is read into
    /// again, while what the list says of them (indices, offsets, line numbers) lasts until
    /// the list is.
    bool ReadPiece(TLineList& lines, TLargeArray<char>& bytes, uint64_t pieceBytes);

    /// Gives back the pages of the mapping that lie wholly in the lines `lines` holds, once
    /// they are no longer read. ReadPiece does it too for what the list held before. May
    /// run while another thread reads the next piece into another list.
    void ForgetMappedRange(TLineList& lines) const;

    /// Where the chunk that begins at the file offset `fileBegin` ends, and how many lines
    /// it has, as reading splits it, found by counting its LFs without keeping its bytes:
    /// a look ahead, several times faster than reading, at a chunk that other threads are
    /// still reading. Nothing for a pipe, for a file now shorter than when it was opened, or
    /// for a chunk that goes on past `maxBytes`. May run while another thread reads pieces.
    std::optional<TChunkExtent> CountChunk(uint64_t fileBegin, uint64_t maxBytes) const;

    const std::string& Path() const { return fPath; }
    /// The size of a regular file when it was opened; 0 for a pipe.
    uint64_t Size() const { return fOpenedSize; }

    /// Throws TMapFileError "<path>: the file changed while it was read ..." when the file
    /// is no longer as it was opened: cut short under the mapping (whose pages past the new
    /// end then read as zeros, so lines split since may hold anything) or of another size.
    /// The compiler asks before it trusts a chunk or a piece, and once more at the end of
    /// the file.
    void CheckUnchanged() const;

  private:
    bool ReadMappedPiece(TLineList& lines, uint64_t pieceBytes);
    bool ReadBufferedPiece(TLineList& lines, TLargeArray<char>& bytes, uint64_t pieceBytes);
    // Maps the file, for pieces from the byte at `offset` on; false where the system
    // refuses.
    bool MapFrom(uint64_t offset);

    std::string fPath;
    TFileDescriptor fFd;
    // The whole file, private and writable (stray CRs are removed in place), once a piece
    // is too large to read.
    std::unique_ptr<TMappedFile> fMapping;
    char* fMap = nullptr;
    uint64_t fMapSize = 0;
    uint64_t fOpenedSize = 0; // a regular file's size when it was opened
    uint64_t fPosition = 0;   // mapped: the next byte of the file to split
    bool fEndOfFile = false;
    std::vector<char> fCarry;   // bytes read past the end of the last piece
    uint64_t fLinesBefore = 0;  // lines of the file in earlier chunks
    TLineIndex fChunkLines = 0; // lines of the chunk being read in earlier pieces
    uint64_t fBytesBefore = 0;  // read: bytes of the file in earlier pieces
};

} // namespace quarn
