#pragma once
// Counting the bits of a 64-bit mask, which the splitter and the line cursor do for most
// bytes.
#include <cstdint>

namespace quarn {

/// The number of bits set. The baseline build has no popcount instruction, and its library
/// call (what std::popcount becomes there) costs more than these few operations.
inline int CountBits(uint64_t x) {
#if defined(__POPCNT__)
    return __builtin_popcountll(x);
#else
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((x * 0x0101010101010101ULL) >> 56);
#endif
}

} // namespace quarn
