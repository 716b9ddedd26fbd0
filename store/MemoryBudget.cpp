/*
 * Derives a default memory budget from the page figures that sysconf reports.
 */
#include "MemoryBudget.h"

#include <unistd.h>

namespace quarn {

uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

uint64_t DefaultMemoryBudget() {
    const uint64_t physical = PhysicalMemoryBytes();
    // Dividing first keeps the product from overflowing, at the cost of under 100 bytes before
    // scaling.
    return physical > 0 ? physical / 100 * DefaultMemoryPercent : uint64_t(1) << 30;
}

} // namespace quarn
