#include "MemoryStream.h"

#include "LargeAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace quarn {

namespace {

bool IsMapped(uint64_t capacity) {
    return capacity >= detail::LargeBlockBytes;
}

} // namespace

TMemoryStream::TMemoryStream(const TMemoryStream& other) : fPosition(other.fPosition) {
    if (other.fSize == 0)
        return;
    Reserve(other.fSize);
    std::memcpy(fData, other.fData, other.fSize);
    fSize = other.fSize;
    if (IsMapped(fCapacity))
        fUntouched = fSize;
}

TMemoryStream::TMemoryStream(TMemoryStream&& other) noexcept
    : fData(std::exchange(other.fData, nullptr)), fSize(std::exchange(other.fSize, 0)),
      fCapacity(std::exchange(other.fCapacity, 0)), fUntouched(std::exchange(other.fUntouched, 0)),
      fPosition(std::exchange(other.fPosition, 0)) {}

TMemoryStream& TMemoryStream::operator=(TMemoryStream other) noexcept {
    std::swap(fData, other.fData);
    std::swap(fSize, other.fSize);
    std::swap(fCapacity, other.fCapacity);
    std::swap(fUntouched, other.fUntouched);
    std::swap(fPosition, other.fPosition);
    return *this;
}

TMemoryStream::~TMemoryStream() {
    Clear();
}

// Moves the bytes to storage for `capacity` bytes. The mapping grows by remapping, which
// moves page tables and no bytes; only the step from the heap to a mapping copies, and
// that is less than a megabyte.
void TMemoryStream::Reserve(uint64_t capacity) {
    if (capacity > uint64_t(SIZE_MAX))
        throw std::bad_alloc();
    if (!IsMapped(capacity)) {
        void* grown = std::realloc(fData, size_t(capacity));
        if (!grown)
            throw std::bad_alloc();
        fData = static_cast<uint8_t*>(grown);
    } else if (IsMapped(fCapacity)) {
        fData =
            static_cast<uint8_t*>(detail::ResizeLarge(fData, size_t(fCapacity), size_t(capacity)));
    } else {
        auto* mapped = static_cast<uint8_t*>(detail::AllocateLarge(size_t(capacity)));
        if (fSize > 0)
            std::memcpy(mapped, fData, size_t(fSize));
        std::free(fData);
        fData = mapped;
        fUntouched = fSize;
    }
    fCapacity = capacity;
}

// Extends the stream to `size` bytes, the new ones zero.
void TMemoryStream::Grow(uint64_t size) {
    if (size > fCapacity) {
        // Records arrive a few bytes at a time: grow geometrically. A doubled mapping
        // costs address space only until it is written; when even that is refused, try
        // for just what is needed.
        const uint64_t doubled = std::max(size, fCapacity * 2);
        try {
            Reserve(doubled);
        } catch (const std::bad_alloc&) {
            if (doubled == size)
                throw;
            Reserve(size);
        }
    }
    // Heap bytes past the end hold whatever they held; in the mapping only those written
    // before (and then cut off) need clearing, the pages never touched are zero already.
    const uint64_t dirtyEnd = IsMapped(fCapacity) ? std::min(size, fUntouched) : size;
    if (dirtyEnd > fSize)
        std::memset(fData + fSize, 0, size_t(dirtyEnd - fSize));
    fSize = size;
    if (IsMapped(fCapacity))
        fUntouched = std::max(fUntouched, size);
}

void TMemoryStream::SetSize(uint64_t size) {
    if (size > fSize)
        Grow(size);
    else
        fSize = size;
    if (fPosition > size)
        fPosition = size;
}

uint8_t* TMemoryStream::AppendSpace(uint64_t n) {
    const uint64_t end = fPosition + n;
    if (end < fPosition)
        throw std::bad_alloc();
    if (end > fSize)
        Grow(end);
    uint8_t* out = fData + fPosition;
    fPosition = end;
    return out;
}

void TMemoryStream::Write(const void* data, uint64_t n) {
    if (n == 0)
        return;
    std::memcpy(AppendSpace(n), data, n);
}

void TMemoryStream::Read(void* data, uint64_t n) {
    if (fPosition > fSize || n > fSize - fPosition)
        throw std::out_of_range("read past the end of the memory stream");
    if (n == 0)
        return;
    std::memcpy(data, fData + fPosition, n);
    fPosition += n;
}

void TMemoryStream::Clear() {
    if (IsMapped(fCapacity))
        detail::FreeLarge(fData, size_t(fCapacity));
    else
        std::free(fData);
    fData = nullptr;
    fSize = fCapacity = fUntouched = fPosition = 0;
}

} // namespace quarn
