/*
 * Maps blocks straight from the system in whole units of 2 MiB and asks for huge pages. Callers
 * pass back the byte count they asked for, and MappedSize turns it into the mapped length again,
 * so no size is stored.
 */
#include "LargeAllocator.h"

#include <sys/mman.h>

namespace quarn::detail {

namespace {

constexpr size_t HugePageBytes = size_t(2) << 20;

size_t MappedSize(size_t bytes) {
    // Keeps the rounding sum below from wrapping round to a tiny size.
    if (bytes > size_t(-1) - HugePageBytes)
        throw std::bad_alloc();
    return (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
}

} // namespace

void* AllocateLarge(size_t bytes) {
    const size_t size = MappedSize(bytes);
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(block, size, MADV_HUGEPAGE); // a hint: without huge pages all still works
    return block;
}

void* ResizeLarge(void* block, size_t oldBytes, size_t newBytes) {
    const size_t oldSize = MappedSize(oldBytes);
    const size_t newSize = MappedSize(newBytes);
    // Growing 3 MiB to 4 MiB ends here: both round to 4 MiB.
    if (newSize == oldSize)
        return block;
    void* moved = ::mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        throw std::bad_alloc();
    // mremap keeps the mapping's flags; marking the grown range again costs nothing.
    if (newSize > oldSize)
        ::madvise(moved, newSize, MADV_HUGEPAGE);
    return moved;
}

void FreeLarge(void* block, size_t bytes) noexcept {
    ::munmap(block, MappedSize(bytes));
}

} // namespace quarn::detail
