#pragma once
// The system's memory status, as the memory indicators show it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

struct TMemoryStatus {
    uint32_t MemoryLoad = 0;    // percent of physical memory in use, 0 to 100
    uint64_t AvailablePhys = 0; // bytes of physical memory available
};

/// The status from the text of /proc/meminfo: available is MemAvailable; in use is
/// (MemTotal - MemAvailable) * 100 / MemTotal in integers. nullopt when either field is
/// missing or unreadable, or MemTotal is 0.
std::optional<TMemoryStatus> ParseMemInfo(std::string_view text);

/// Reads and parses the file (normally /proc/meminfo); nullopt when it cannot be read.
std::optional<TMemoryStatus> ReadMemoryStatus(const std::string& path = "/proc/meminfo");

} // namespace quarn
