#pragma once
// A growable array for the large tables of a compilation that are filled one value at a
// time: it grows by moving page tables (ResizeLarge), so its values are never held twice
// and never copied, and the room it has not used yet costs address space, not memory. A
// std::vector of the same values peaks at three times their size while it grows.
#include "store/LargeAllocator.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace quarn {

template <typename T> class TLargeArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "values are moved with their pages");

  public:
    TLargeArray() = default;
    TLargeArray(const TLargeArray&) = delete;
    TLargeArray& operator=(const TLargeArray&) = delete;
    TLargeArray(TLargeArray&& other) noexcept
        : fData(std::exchange(other.fData, nullptr)), fSize(std::exchange(other.fSize, 0)),
          fCapacity(std::exchange(other.fCapacity, 0)) {}
    TLargeArray& operator=(TLargeArray&& other) noexcept {
        TLargeArray gone(std::move(*this));
        std::swap(fData, other.fData);
        std::swap(fSize, other.fSize);
        std::swap(fCapacity, other.fCapacity);
        return *this;
    }
    ~TLargeArray() { Release(); }

    void push_back(const T& value) {
        if (fSize == fCapacity)
            Grow();
        fData[fSize++] = value;
    }

    T& operator[](size_t i) { return fData[i]; }
    const T& operator[](size_t i) const { return fData[i]; }
    T* data() { return fData; }
    const T* data() const { return fData; }
    T* begin() { return fData; }
    T* end() { return fData + fSize; }
    const T* begin() const { return fData; }
    const T* end() const { return fData + fSize; }
    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }

    /// Makes the size `count`, growing the room as push_back would. Values past the old
    /// size hold whatever the memory held: for a buffer filled from outside, as by read().
    void resize_for_overwrite(size_t count) {
        while (count > fCapacity)
            Grow();
        fSize = count;
    }

    /// Makes the size `count`; values past the old size are value-initialized (zero).
    void resize(size_t count) {
        const size_t old = fSize;
        resize_for_overwrite(count);
        if (count > old)
            std::fill(fData + old, fData + count, T{});
    }
    /// `count` copies of `value`, in the memory already held where it suffices.
    void assign(size_t count, const T& value) {
        resize_for_overwrite(count);
        std::fill(fData, fData + count, value);
    }
    /// No values; the memory is kept for the next ones.
    void clear() { fSize = 0; }
    /// No values, and the memory given back.
    void Release() {
        if (fData)
            detail::FreeLarge(fData, fCapacity * sizeof(T));
        fData = nullptr;
        fSize = 0;
        fCapacity = 0;
    }

  private:
    void Grow() {
        const size_t least = detail::LargeBlockBytes / sizeof(T);
        const size_t capacity = std::max(least, fCapacity * 2);
        void* block = fData
                          ? detail::ResizeLarge(fData, fCapacity * sizeof(T), capacity * sizeof(T))
                          : detail::AllocateLarge(capacity * sizeof(T));
        fData = static_cast<T*>(block);
        fCapacity = capacity;
    }

    T* fData = nullptr;
    size_t fSize = 0;
    size_t fCapacity = 0;
};

} // namespace quarn
