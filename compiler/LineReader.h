#pragma once
// Reading a Polish-format file as a sequence of chunks of lines. The file is read in
// large blocks; a line is a view into its chunk's bytes, so no line costs an allocation.
#include "store/Errors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

/// An index into the lines of a chunk. Wider than the 32 bits of the format's counts,
/// since a file without "[END]" lines makes one chunk of any number of lines.
using TLineIndex = int64_t;

/// Reading a line at or past the end of the chunk: a section whose "[END]" is missing.
class TLineIndexError : public TQuarnError {
  public:
    explicit TLineIndexError(TLineIndex index)
        : TQuarnError("line index " + std::to_string(index) + " is beyond the end of the lines"),
          fIndex(index) {}
    TLineIndex Index() const { return fIndex; }

  private:
    TLineIndex fIndex;
};

/// The lines of one chunk, indexed from 0 in file order. Lines hold neither LF nor CR.
class TLineList {
  public:
    TLineList();
    ~TLineList();
    TLineList(const TLineList&) = delete;
    TLineList& operator=(const TLineList&) = delete;

    TLineIndex Count() const { return TLineIndex(fLines.size()); }

    /// The line at `index`; throws TLineIndexError past the end.
    std::string_view operator[](TLineIndex index) const {
        if (index < 0 || index >= TLineIndex(fLines.size())) throw TLineIndexError(index);
        const TLineRef& ref = fLines[size_t(index)];
        return {fBytes + ref.Offset, ref.Length};
    }

    /// The number, counted from 1 in the whole file, of the chunk's line `index`.
    uint64_t FileLineNumber(TLineIndex index) const { return fFirstLineNumber + uint64_t(index); }

    /// Empties the list and gives its memory back.
    void Release();

  private:
    friend class TChunkReader;
    struct TLineRef {
        uint64_t Offset;
        uint64_t Length;
    };
    void Reset(uint64_t firstLineNumber);
    void Reserve(uint64_t bytes);

    std::vector<TLineRef> fLines;
    char* fBytes = nullptr; // the chunk's bytes; lines point into them
    uint64_t fSize = 0;
    uint64_t fCapacity = 0;
    uint64_t fFirstLineNumber = 1;
};

/// Reads a file chunk by chunk. A chunk ends at the end of the file, or with the first
/// line that is exactly "[END]" at an index above 1000000, so a section closed by its
/// "[END]" never spans two chunks. A line ends at LF or CR LF; any other CR is dropped;
/// a last line without terminator counts. Failures of the system become
/// std::system_error naming the file.
class TChunkReader {
  public:
    /// The index above which an "[END]" line closes a chunk.
    static constexpr TLineIndex ChunkEndIndex = 1000000;
    /// Room for lines that a chunk list starts with, so a normal chunk never grows it.
    static constexpr size_t InitialLineRoom = 1048576;

    explicit TChunkReader(std::string path);
    ~TChunkReader();
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;

    /// Fills `lines` with the next chunk; false, with `lines` empty, at the end of the file.
    bool ReadChunk(TLineList& lines);

    const std::string& Path() const { return fPath; }

  private:
    /// Appends up to one block of the file to the chunk's bytes; false at the end.
    bool ReadBlock(TLineList& lines);

    std::string fPath;
    int fFd = -1;
    bool fEndOfFile = false;
    std::string fCarry;          // bytes read past the end of the previous chunk
    uint64_t fLinesBefore = 0;   // lines of the file in earlier chunks
};

} // namespace quarn
