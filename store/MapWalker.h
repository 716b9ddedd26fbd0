#pragma once
// Reading a compiled map: walking its records as they arrive in pieces, and a compiled
// map file read block by block, checked without ever being held whole.
#include "store/FileIo.h"
#include "store/MapFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quarn {

/// Walks a compiled map handed over in pieces of any size, with the same rules and
/// fault texts as WalkCompiledMap (which is this walker over one piece). The visitor
/// sees each record whole, as a TRecordView; a record that spans two pieces is gathered
/// first, so at most one record (about 512 KB) is held. Throws nothing of its own.
class TMapWalker {
  public:
    explicit TMapWalker(TRecordVisitor visit = {});

    /// Hands over the next bytes of the map. Returns false once a fault was found;
    /// bytes handed over after it are ignored.
    bool Feed(std::span<const uint8_t> bytes);
    /// Ends the data and gives the outcome: a header or record that the end cut off is
    /// a fault.
    TMapWalk Finish();

  private:
    enum class TPhase { Bounds, RecordHeader, Body, Fault };

    void Fault(uint64_t offset, std::string reason);

    TRecordVisitor fVisit;
    TMapWalk fWalk;
    TPhase fPhase = TPhase::Bounds;
    uint64_t fOffset = 0;      // bytes consumed so far
    uint64_t fRecordStart = 0; // where the current record begins
    uint64_t fNeed = 0;        // bytes still missing from the current part
    TRecordHeader fRecord;
    uint8_t fRecordBytes[RecordHeaderSize] = {};
    std::vector<uint8_t> fBody; // a visited body gathered across pieces
};

/// A compiled map file open for reading: its bounds are read ahead of its records, which
/// are walked in blocks, so that a map of any size is never held whole.
class TCompiledMapFile {
  public:
    /// Opens the file and reads its bounds when it is long enough to hold them; refuses
    /// nothing of what it holds, for readers that describe a map whatever its state
    /// (OpenCompiledMap opens a map to be used). Throws as TInputFile does, and as
    /// ReadExactlyAt does when the bounds cannot be read.
    explicit TCompiledMapFile(const std::string& path);

    const std::string& Path() const { return fFile.Path(); }
    uint64_t Size() const { return fFile.Size(); }
    int Descriptor() const { return fFile.Descriptor(); }
    /// Whether the file is long enough to hold the bounds header.
    bool HasBounds() const { return Size() >= BoundsHeaderSize; }
    /// The header's bounds; EmptyBounds for a file too short to hold them.
    const TMapBounds& Bounds() const { return fBounds; }

    /// Walks the records from the header to the size the file had at opening, with the
    /// rules and fault texts of TMapWalker. Throws std::system_error naming the file when
    /// a read fails, TQuarnError when the file ends before that size.
    TMapWalk Walk(const TRecordVisitor& visit = {}) const;
    /// Walk, refusing a map that is not well-formed: TFormatError "<path>: not a
    /// well-formed compiled map: <reason> at offset <n>", the words with which a compiled
    /// map is refused everywhere. Returns the number of records.
    uint64_t WalkWellFormed(const TRecordVisitor& visit = {}) const;

  private:
    TInputFile fFile;
    TMapBounds fBounds = EmptyBounds;
};

/// Opens the compiled map at `path` to be used: a file too short to hold its bounds is
/// refused at once, as WalkWellFormed refuses it. Its records are checked as they are
/// walked, with WalkWellFormed.
TCompiledMapFile OpenCompiledMap(const std::string& path);

} // namespace quarn
