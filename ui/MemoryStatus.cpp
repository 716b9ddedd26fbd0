/*
 * Turns the text of /proc/meminfo into a percent of memory in use and a count of available bytes.
 * ReadMemoryStatus loads the whole file and hands it to ParseMemInfo, which walks it line by line
 * and lets FieldBytes pick out the two fields. A failed step comes back as nullopt, so no partly
 * filled status gets out.
 */
#include "MemoryStatus.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace quarn {

namespace {

// The value of a "Name:   123 kB" line in bytes; nullopt for anything else.
std::optional<uint64_t> FieldBytes(std::string_view line, std::string_view name) {
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':')
        return std::nullopt;
    std::string_view rest = line.substr(name.size() + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Missing digits and numbers too large for 64 bits both end here.
    if (error != std::errc() || end == rest.data())
        return std::nullopt;
    std::string_view unit(end, rest.data() + rest.size() - end);
    while (!unit.empty() && unit.front() == ' ')
        unit.remove_prefix(1);
    if (unit.empty())
        return value;
    // The bound keeps the product within 64 bits; a larger value falls through to nullopt.
    if (unit == "kB" && value <= UINT64_MAX / 1024)
        return value * 1024;
    return std::nullopt;
}

} // namespace

std::optional<TMemoryStatus> ParseMemInfo(std::string_view text) {
    std::optional<uint64_t> total;
    std::optional<uint64_t> available;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!total)
            total = FieldBytes(line, "MemTotal");
        if (!available)
            available = FieldBytes(line, "MemAvailable");
    }
    if (!total || !available || *total == 0)
        return std::nullopt;

    TMemoryStatus status;
    status.AvailablePhys = *available;
    // In kibibytes, as the file gives them, so that the product cannot overflow.
    const uint64_t totalKb = *total / 1024;
    // Available at or above the total counts as nothing in use, as the unsigned difference would
    // wrap. With 16000 kB in total and 4000 kB available, 12000 * 100 / 16000 gives 75.
    const uint64_t usedKb = *available >= *total ? 0 : (*total - *available) / 1024;
    // A total below 1024 bytes, possible for a value without a unit, gives 0 here and must not be
    // a divisor.
    status.MemoryLoad = totalKb == 0 ? 0 : uint32_t(usedKb * 100 / totalKb);
    return status;
}

std::optional<TMemoryStatus> ReadMemoryStatus(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return ParseMemInfo(text.str());
}

} // namespace quarn
