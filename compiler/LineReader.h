#pragma once
// Reading a Polish-format file as a sequence of chunks of lines. A file is read in large
// blocks into a buffer of the chunk, which is kept for the next chunk, and a line is a view
// into it, so no line costs a copy or an allocation. Splitting a chunk counts its lines and
// notes only the few that can be section headers.
#include "store/Errors.h"
#include "store/FileIo.h"
#include "store/LargeAllocator.h"
#include "store/LargeArray.h"
#include "store/MappedFile.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

/// An index into the lines of a chunk. Wider than the 32 bits of the format's counts,
/// since a file without "[END]" lines makes one chunk of any number of lines.
using TLineIndex = int64_t;

/// Where a line of a chunk is: its index and the offset of its first byte.
struct TLinePlace {
    TLineIndex Index = 0;
    uint64_t Offset = 0;
};

/// The lines of one chunk, indexed from 0 in file order: the chunk's bytes, how many lines
/// they hold, and where the lines are that can be section headers. No other line is
/// indexed: a line is found by walking to it with a TLineCursor, which reads the bytes
/// that the walk reads anyway, so splitting a chunk writes nothing for most lines. Lines
/// hold neither LF nor CR.
class TLineList {
  public:
    TLineList();
    ~TLineList();
    TLineList(const TLineList&) = delete;
    TLineList& operator=(const TLineList&) = delete;

    TLineIndex Count() const { return fCount; }

    /// The lines that begin with "[P", in order: the only lines that can be section headers
    /// ("[POLYGON]", "[POI]"). Splitting notes them, as it reads every byte anyway, so the
    /// walk over a chunk reads no line outside the sections it looks into. Lines that
    /// surely begin with "[POLYL" (roads, most of them) are left out.
    std::span<const TLinePlace> HeaderCandidates() const { return fHeaderCandidates; }

    /// The chunk's first line (or its end, when it has none).
    TLinePlace First() const { return {0, fBegin}; }
    /// Past the last line.
    TLinePlace End() const { return {fCount, fEnd}; }
    /// The line at `index`, walked to from the first line: for a failure's message and
    /// for tests, never for the walk over a chunk.
    TLinePlace PlaceOf(TLineIndex index) const;

    /// The offsets in the file of the chunk's first byte and of the byte after its last.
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

    // The chunk is fBytes[fBegin, fEnd): its lines, each but perhaps the file's last
    // ending with an LF.
    // fOwned or the bytes ReadChunk was given, or the mapping of a file with very large
    // chunks
    const char* fBytes = nullptr;
    uint64_t fBegin = 0;
    uint64_t fEnd = 0;
    TLineIndex fCount = 0;
    std::vector<TLinePlace, TLargeAllocator<TLinePlace>> fHeaderCandidates;
    TLargeArray<char> fOwned; // the chunk's bytes, unless read into others
    uint64_t fFirstLineNumber = 1;
    uint64_t fFileOffset = 0;                // the file offset of fBytes[0]
    uint64_t fMappedFrom = 0, fMappedTo = 0; // the chunk's byte range in the mapping
};

/// Walks the lines of a chunk in order, from a line on. Copies are cheap: a walk can look
/// ahead with a copy and go on from where the copy stopped.
class TLineCursor {
  public:
    TLineCursor(const TLineList& lines, TLinePlace place) : fLines(&lines) { MoveTo(place); }

    TLinePlace Place() const { return {fIndex, fOffset}; }
    TLineIndex Index() const { return fIndex; }
    bool AtEnd() const { return fIndex >= fLines->fCount; }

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
    void Next() { MoveTo({fIndex + 1, fTextEnd + 1}); }

    /// Moves to the first line from this one on whose text begins with `first` or
    /// `orFirst`, 64 bytes at a time; false, at the end, when there is none. The lines
    /// passed are counted, not looked at.
    bool SkipToLineStarting(char first, char orFirst);

  private:
    void MoveTo(TLinePlace place);

    const TLineList* fLines;
    TLineIndex fIndex = 0;
    uint64_t fOffset = 0;
    uint64_t fTextEnd = 0; // the line's LF, or the chunk's end for a last line without one
};

/// Reads a file chunk by chunk. A chunk ends at the end of the file, or with the first
/// line that is exactly "[END]" at an index above 1000000, so a section closed by its
/// "[END]" never spans two chunks. A line ends at LF or CR LF; any other CR is dropped;
/// a last line without terminator counts. Failures of the system become
/// std::system_error naming the file. One thread may read the next chunk while another
/// works on the lines of the previous one.
///
/// Reading into a buffer that is used again and again costs less than mapping the file,
/// whose every page the system must map and unmap. A chunk of a regular file that grows
/// past LargestReadChunk (a file without "[END]" lines is one chunk) is split from a
/// mapping of the file instead, as are the chunks after it, so its bytes stay in the page
/// cache and not in the process's memory.
class TChunkReader {
  public:
    /// The index above which an "[END]" line closes a chunk.
    static constexpr TLineIndex ChunkEndIndex = 1000000;
    /// The most bytes that a chunk of a regular file is read into memory for.
    static constexpr uint64_t LargestReadChunk = uint64_t(64) << 20;

    explicit TChunkReader(std::string path);
    ~TChunkReader();
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;

    /// Fills `lines` with the next chunk; false, with `lines` empty, at the end of the file.
    /// What `lines` held before is given up.
    bool ReadChunk(TLineList& lines);
    /// The same, with the chunk's bytes read into `bytes` instead of the list's own memory:
    /// the lines can be read until `bytes` is read into again, while what the list says of
    /// them (count, offsets, line numbers) lasts until the list is.
    bool ReadChunk(TLineList& lines, TLargeArray<char>& bytes);

    /// Gives back the pages of the mapping that lie wholly in the chunk `lines` holds, once
    /// its lines are no longer read. ReadChunk does it too for what the list held before.
    /// May run while another thread reads the next chunk into another list.
    void ForgetMappedRange(TLineList& lines) const;

    const std::string& Path() const { return fPath; }
    /// The size of a regular file when it was opened; 0 for a pipe.
    uint64_t Size() const { return fOpenedSize; }

    /// Throws TMapFileError "<path>: the file changed while it was read ..." when the file
    /// is no longer as it was opened: cut short under the mapping (whose pages past the new
    /// end then read as zeros, so lines split since may hold anything) or of another size.
    /// The compiler asks before it trusts a chunk, and once more at the end of the file.
    void CheckUnchanged() const;

  private:
    bool ReadMappedChunk(TLineList& lines);
    bool ReadBufferedChunk(TLineList& lines, TLargeArray<char>& bytes);
    // Maps the file, for chunks from the byte at `offset` on; false where the system
    // refuses.
    bool MapFrom(uint64_t offset);

    std::string fPath;
    TFileDescriptor fFd;
    // The whole file, private and writable (stray CRs are removed in place), once a chunk
    // is too large to read.
    std::unique_ptr<TMappedFile> fMapping;
    char* fMap = nullptr;
    uint64_t fMapSize = 0;
    uint64_t fOpenedSize = 0; // a regular file's size when it was opened
    uint64_t fPosition = 0;   // mapped: the next byte of the file to split
    bool fEndOfFile = false;
    std::vector<char> fCarry;  // bytes read past the end of the last chunk
    uint64_t fLinesBefore = 0; // lines of the file in earlier chunks
    uint64_t fBytesBefore = 0; // read: bytes of the file in earlier chunks
};

} // namespace quarn
