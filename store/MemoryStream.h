#pragma once
// The compile buffer: a growable in-memory byte stream with one position, holding the
// compiled map of one source file while it is compiled.
#include <cstdint>
#include <span>

namespace quarn {

/// A byte stream in memory. Writing at or past the end extends it; bytes between the old
/// end and a later write position read as zero. Sizes and positions are 64-bit.
/// Throws std::bad_alloc when memory runs out, and std::out_of_range when a read would
/// pass the end.
///
/// Up to a megabyte the bytes live on the heap; beyond, in an anonymous mapping with huge
/// pages that grows by remapping its pages, so the buffer of a large map is never held
/// twice while it grows and its bytes are never copied.
class TMemoryStream {
  public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream& other);
    TMemoryStream(TMemoryStream&& other) noexcept;
    TMemoryStream& operator=(TMemoryStream other) noexcept;
    ~TMemoryStream();

    uint64_t Size() const { return fSize; }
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

    std::span<const uint8_t> Bytes() const { return {fData, size_t(fSize)}; }

  private:
    void Grow(uint64_t size);
    void Reserve(uint64_t capacity);

    uint8_t* fData = nullptr;
    uint64_t fSize = 0;
    uint64_t fCapacity = 0;
    // Bytes of the mapping from here on have never been written and are still zero.
    uint64_t fUntouched = 0;
    uint64_t fPosition = 0;
};

} // namespace quarn
