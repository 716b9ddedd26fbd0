#pragma once
// The compile buffer: a growable in-memory byte stream with one position, holding the
// compiled map of one source file while it is compiled.
#include "store/LargeAllocator.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quarn {

/// A byte stream in memory. Writing at or past the end extends it; bytes between the old
/// end and a later write position read as zero. Sizes and positions are 64-bit.
/// Throws std::bad_alloc when memory runs out, and std::out_of_range when a read would
/// pass the end.
class TMemoryStream {
  public:
    uint64_t Size() const { return fData.size(); }
    uint64_t Position() const { return fPosition; }
    void SetPosition(uint64_t position) { fPosition = position; }
    void SetSize(uint64_t size);

    /// Writes n bytes at the position and moves the position past them.
    void Write(const void* data, uint64_t n);
    /// Reads n bytes at the position and moves the position past them.
    void Read(void* data, uint64_t n);

    /// Makes room for n bytes at the position, moves the position past them and returns
    /// where to write them: the writer fills them in place.
    uint8_t* AppendSpace(uint64_t n);

    /// Size and position 0, and the memory given back.
    void Clear();

    std::span<const uint8_t> Bytes() const { return fData; }

  private:
    std::vector<uint8_t, TLargeAllocator<uint8_t>> fData;
    uint64_t fPosition = 0;
};

} // namespace quarn
