#pragma once
// An allocator for the large tables and buffers of a compilation. Blocks of a megabyte or
// more come straight from the system and are marked for transparent huge pages: a
// hash table of tens of megabytes probed at random, or a buffer that grows to hundreds,
// then costs a few hundred page faults and TLB entries instead of tens of thousands.
#include <cstddef>
#include <new>

namespace quarn {

namespace detail {
inline constexpr size_t LargeBlockBytes = size_t(1) << 20;
/// A zeroed block of at least `bytes` bytes; std::bad_alloc when memory runs out.
void* AllocateLarge(size_t bytes);
/// Grows or shrinks a block of AllocateLarge to `newBytes`, moving its page tables
/// rather than its bytes: the old and the new block never both hold the data. Bytes past
/// the old size read as zero. Returns the block, which may have moved; on failure
/// (std::bad_alloc) the old block is left as it was.
void* ResizeLarge(void* block, size_t oldBytes, size_t newBytes);
void FreeLarge(void* block, size_t bytes) noexcept;
} // namespace detail

/// A std::allocator that serves large blocks from the system with huge pages. Throws
/// std::bad_alloc when memory runs out.
template <typename T> struct TLargeAllocator {
    using value_type = T;

    TLargeAllocator() = default;
    template <typename U> TLargeAllocator(const TLargeAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes >= detail::LargeBlockBytes)
            return static_cast<T*>(detail::AllocateLarge(bytes));
        return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
    }
    void deallocate(T* block, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes >= detail::LargeBlockBytes)
            detail::FreeLarge(block, bytes);
        else
            ::operator delete(block, std::align_val_t(alignof(T)));
    }

    template <typename U> bool operator==(const TLargeAllocator<U>&) const noexcept { return true; }
};

} // namespace quarn
