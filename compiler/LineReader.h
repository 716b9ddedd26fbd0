#pragma once
// Reading a Polish-format file as a sequence of chunks of lines. A regular file is mapped
// into memory and a line is a view into the mapping, so no line costs a copy or an
// allocation; other files (pipes) are read in large blocks into a buffer of the chunk.
#include "store/Errors.h"
#include "store/FileIo.h"
#include "store/MappedFile.h"

#include <algorithm>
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

/// Offsets of line starts: a growable array whose writer keeps its place in a register,
/// which a vector's push_back, reloading its end from memory for every line, does not.
class TLineStarts {
  public:
    size_t size() const { return fSize; }
    size_t capacity() const { return fCapacity; }
    uint64_t operator[](size_t i) const { return fData[i]; }
    uint64_t back() const { return fData[fSize - 1]; }
    void clear() { fSize = 0; }
    void push_back(uint64_t offset) {
        if (fSize == fCapacity)
            reserve(std::max<size_t>(16, fCapacity * 2));
        fData[fSize++] = offset;
    }
    /// Keeps what is there; never shrinks.
    void reserve(size_t capacity);
    /// Gives the memory back.
    void release() {
        fData.reset();
        fSize = fCapacity = 0;
    }

    // The writer's view: entries go to End() up to Limit(); SetEnd() counts them.
    uint64_t* End() { return fData.get() + fSize; }
    uint64_t* Limit() { return fData.get() + fCapacity; }
    void SetEnd(const uint64_t* end) { fSize = size_t(end - fData.get()); }

  private:
    std::unique_ptr<uint64_t[]> fData;
    size_t fSize = 0;
    size_t fCapacity = 0;
};

/// The lines of one chunk, indexed from 0 in file order. Lines hold neither LF nor CR.
class TLineList {
  public:
    TLineList();
    ~TLineList();
    TLineList(const TLineList&) = delete;
    TLineList& operator=(const TLineList&) = delete;

    TLineIndex Count() const { return TLineIndex(fStarts.size()) - 1; }

    /// The line at `index`; throws TLineIndexError past the end.
    std::string_view operator[](TLineIndex index) const {
        if (index < 0 || index >= Count())
            throw TLineIndexError(index);
        // A line ends one byte before the next one starts (its LF). Its text never ends
        // with a CR: a CR before the LF belongs to the terminator, and the splitter moved
        // the text of a line with stray CRs up and filled the rest with CRs.
        const uint64_t start = fStarts[size_t(index)];
        uint64_t end = fStarts[size_t(index) + 1] - 1;
        while (end > start && fBytes[end - 1] == '\r')
            --end;
        return {fBytes + start, end - start};
    }

    /// The indexes of the lines that begin with "[P", in order: the only lines that can
    /// be section headers ("[POLYGON]", "[POI]").
    std::span<const TLineIndex> HeaderCandidates() const { return fHeaderCandidates; }

    /// The offset in the file of the start of the chunk's line `index` (0 to Count()).
    uint64_t FileOffset(TLineIndex index) const { return fFileOffset + fStarts[size_t(index)]; }

    /// The number, counted from 1 in the whole file, of the chunk's line `index`.
    uint64_t FileLineNumber(TLineIndex index) const { return fFirstLineNumber + uint64_t(index); }

    /// Empties the list and gives its memory back.
    void Release();

  private:
    friend class TChunkReader;
    friend struct TLineSplitter;

    // Offsets into fBytes of the start of every line, then one past the end of the last
    // line's terminator (as if every line ended with an LF).
    TLineStarts fStarts;
    std::vector<TLineIndex> fHeaderCandidates; // lines whose text begins with "[P"
    char* fBytes = nullptr;   // the mapping, or fOwned for a file that is not mapped
    std::vector<char> fOwned; // the chunk's bytes when the file is not mapped
    uint64_t fFirstLineNumber = 1;
    uint64_t fFileOffset = 0;                // the file offset of fBytes[0]
    uint64_t fMappedFrom = 0, fMappedTo = 0; // the chunk's byte range in the mapping
    // Streamed files: where splitting goes on once more bytes of the line in progress have
    // come, and whether that line has a stray CR, so no byte is scanned twice however
    // long the line.
    uint64_t fScanFrom = 0;
    bool fStrayCr = false;
};

/// Reads a file chunk by chunk. A chunk ends at the end of the file, or with the first
/// line that is exactly "[END]" at an index above 1000000, so a section closed by its
/// "[END]" never spans two chunks. A line ends at LF or CR LF; any other CR is dropped;
/// a last line without terminator counts. Failures of the system become
/// std::system_error naming the file. One thread may read the next chunk while another
/// works on the lines of the previous one.
class TChunkReader {
  public:
    /// The index above which an "[END]" line closes a chunk.
    static constexpr TLineIndex ChunkEndIndex = 1000000;
    /// Room for lines that a chunk list starts with, so a normal chunk never grows it.
    static constexpr size_t InitialLineRoom = 1048577;

    explicit TChunkReader(std::string path);
    ~TChunkReader();
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;

    /// Fills `lines` with the next chunk; false, with `lines` empty, at the end of the file.
    /// What `lines` held before is given up.
    bool ReadChunk(TLineList& lines);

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
    bool ReadStreamedChunk(TLineList& lines);

    std::string fPath;
    TFileDescriptor fFd;
    // The whole file, private and writable (stray CRs are removed in place).
    std::unique_ptr<TMappedFile> fMapping;
    char* fMap = nullptr;
    uint64_t fMapSize = 0;
    uint64_t fOpenedSize = 0; // a regular file's size when it was opened
    uint64_t fPosition = 0;   // the next byte of the file to split
    bool fEndOfFile = false;
    std::vector<char> fCarry;     // streamed files: bytes read past the end of the last chunk
    uint64_t fLinesBefore = 0;    // lines of the file in earlier chunks
    uint64_t fStreamedBefore = 0; // streamed files: bytes of the file in earlier chunks
};

} // namespace quarn
