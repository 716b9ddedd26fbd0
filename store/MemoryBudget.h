#pragma once
// How much memory a compile may take when nobody says: a share of the machine's memory.
#include <cstdint>

namespace quarn {

/// The share of the physical memory that a compile takes by default, in percent.
inline constexpr uint64_t DefaultMemoryPercent = 40;

/// The machine's physical memory in bytes (0 when the system does not say).
uint64_t PhysicalMemoryBytes();

/// DefaultMemoryPercent of the physical memory; 1 GiB when the system does not say.
uint64_t DefaultMemoryBudget();

} // namespace quarn
