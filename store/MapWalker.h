#pragma once
// Walking the records of a compiled map that arrives in pieces: a file read block by
// block is checked without ever being held whole.
#include "store/MapFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quarn {

/// Walks a compiled map handed over in pieces of any size, with the same rules and
/// fault texts as WalkCompiledMap (which is this walker over one piece). The visitor
/// sees each record's body whole; a record that spans two pieces is gathered first, so
/// at most one record (about 512 KB) is held. Throws nothing of its own.
class TMapWalker {
  public:
    explicit TMapWalker(TRecordVisitor visit = {});

    /// Hands over the next bytes of the map. Returns false once a fault was found;
    /// bytes handed over after it are ignored.
    bool Feed(std::span<const uint8_t> bytes);
    /// Ends the data and gives the outcome: a header or record that the end cut off is
    /// a fault.
    TMapWalk Finish();

    /// The header's bounds, once 16 bytes have been handed over.
    TMapBounds Bounds() const { return DecodeBounds(fHeader); }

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
    uint8_t fHeader[BoundsHeaderSize] = {};
    uint8_t fRecordBytes[RecordHeaderSize] = {};
    std::vector<uint8_t> fBody; // a visited body gathered across pieces
};

/// Walks the compiled map in the open file `fd` of `size` bytes, reading it in blocks.
/// `bounds` receives the header when the file holds one. Throws std::system_error
/// naming `name` when a read fails, TQuarnError when the file ends before `size`.
TMapWalk WalkCompiledFile(int fd, uint64_t size, const std::string& name, TMapBounds* bounds = nullptr,
                          const TRecordVisitor& visit = {});

} // namespace quarn
