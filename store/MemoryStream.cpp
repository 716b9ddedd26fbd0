#include "MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quarn {

void TMemoryStream::SetSize(uint64_t size) {
    fData.resize(size);
    if (fPosition > size) fPosition = size;
}

uint8_t* TMemoryStream::AppendSpace(uint64_t n) {
    const uint64_t end = fPosition + n;
    if (end > fData.size()) {
        // Grow geometrically: records arrive a few bytes at a time.
        if (end > fData.capacity()) fData.reserve(std::max<uint64_t>(end, fData.capacity() * 2));
        fData.resize(end);
    }
    uint8_t* out = fData.data() + fPosition;
    fPosition = end;
    return out;
}

void TMemoryStream::Write(const void* data, uint64_t n) {
    if (n == 0) return;
    std::memcpy(AppendSpace(n), data, n);
}

void TMemoryStream::Read(void* data, uint64_t n) {
    if (fPosition > fData.size() || n > fData.size() - fPosition)
        throw std::out_of_range("read past the end of the memory stream");
    if (n == 0) return;
    std::memcpy(data, fData.data() + fPosition, n);
    fPosition += n;
}

void TMemoryStream::Clear() {
    decltype(fData)().swap(fData);
    fPosition = 0;
}

} // namespace quarn
