// The memory indicators' figures: /proc/meminfo, the free percentage and the text of
// the available memory.
#include "ui/MemoryIndicators.h"
#include "ui/MemoryStatus.h"
#include "ui/ScriptedPlatform.h"

#include <cmath>
#include <gtest/gtest.h>

namespace quarn {
namespace {

// Checks both ends of the memory display: turning meminfo text into a load percentage and an
// available byte count, and turning those into a free percentage and a short GB string. The
// display tests set the scripted platform's fields before each call, so their results don't depend
// on the machine. An empty optional stands for a failed query throughout. The last test reads the
// running system, so it can check only ranges.
constexpr uint64_t GiB = uint64_t(1) << 30;

// Rounds to the nearest byte, since a figure such as 1.149 GiB is no whole number of bytes.
uint64_t Gibibytes(double n) {
    return uint64_t(std::llround(n * double(GiB)));
}

TEST(AvailableMemoryText, GibibytesWithUpToTwoDecimals) {
    struct TCase {
        uint64_t Bytes;
        const char* Separator;
        const char* Expected;
    };
    const TCase cases[] = {
        {8 * GiB, ".", "8 GB"},
        {Gibibytes(7.5), ".", "7.5 GB"},
        {Gibibytes(1.149), ".", "1.15 GB"},
        {GiB / 2, ".", "0.5 GB"},
        {Gibibytes(7.5), ",", "7,5 GB"},
        {GiB / 8, ".", "0.13 GB"}, // an exact half rounds up
        {GiB - 1, ".", "1 GB"},    // rounding carries into the whole number
        {Gibibytes(0.004), ".", "0 GB"},
        {1024 * GiB, ".", "1024 GB"}, // no thousands separator
        {UINT64_MAX, ".", "17179869184 GB"},
    };
    TScriptedPlatform platform;
    for (const TCase& c : cases) {
        // The load stays at 10 while the bytes vary: the expected text follows from the bytes and
        // separator alone.
        platform.Memory = TMemoryStatus{10, c.Bytes};
        platform.Separator = QString::fromUtf8(c.Separator);
        EXPECT_EQ(AvailableMemoryText(platform).toStdString(), c.Expected) << c.Bytes;
    }
}

TEST(AvailableMemoryText, EmptyWhenTheQueryFails) {
    TScriptedPlatform platform;
    platform.Memory.reset();
    EXPECT_TRUE(AvailableMemoryText(platform).isEmpty());
}

TEST(FreeMemoryPercent, HundredMinusTheLoad) {
    TScriptedPlatform platform;
    // The first element names std::pair so that the list's type can be deduced; the bare braces
    // after it take the same type.
    for (auto [load, free] : {std::pair{37u, 63}, {0u, 100}, {100u, 0}}) {
        platform.Memory = TMemoryStatus{load, GiB};
        EXPECT_EQ(FreeMemoryPercent(platform), free) << load;
    }
    // The loop's last pass gave 0 free, so the 100 expected here can't be a leftover: a failed
    // query reads as all memory free.
    platform.Memory.reset();
    EXPECT_EQ(FreeMemoryPercent(platform), 100);
}

TEST(ParseMemInfo, LoadAndAvailableFromTotalAndAvailable) {
    const std::string text = "MemTotal:       16000000 kB\n"
                             "MemFree:          900000 kB\n"
                             "MemAvailable:   10080000 kB\n"
                             "Buffers:          100000 kB\n";
    const std::optional<TMemoryStatus> status = ParseMemInfo(text);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->MemoryLoad, 37u); // 5920000 * 100 / 16000000 = 37.0
    // The kB of meminfo are units of 1024 bytes.
    EXPECT_EQ(status->AvailablePhys, uint64_t(10080000) * 1024);

    // In-use percent is truncated, not rounded: 39.99... stays 39.
    const auto truncated = ParseMemInfo("MemTotal: 10000 kB\nMemAvailable: 6001 kB\n");
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->MemoryLoad, 39u);
}

TEST(ParseMemInfo, FailsWithoutUsableFields) {
    // In order: empty text, no available figure, no total, a zero total that would be the divisor
    // of the load, a total that is not a number, and a unit other than kB.
    for (const char* text :
         {"", "MemTotal: 16000000 kB\n", "MemAvailable: 100 kB\n",
          "MemTotal: 0 kB\nMemAvailable: 0 kB\n", "MemTotal: lots\nMemAvailable: 100 kB\n",
          "MemTotal: 100 MB\nMemAvailable: 100 kB\n"})
        EXPECT_FALSE(ParseMemInfo(text)) << text;
}

TEST(ReadMemoryStatus, ThisSystemOrAFailedQuery) {
    const std::optional<TMemoryStatus> status = ReadMemoryStatus();
    // ASSERT stops the test here on failure, before the empty optional is dereferenced below.
    ASSERT_TRUE(status);
    EXPECT_LE(status->MemoryLoad, 100u);
    EXPECT_GT(status->AvailablePhys, 0u);
    EXPECT_FALSE(ReadMemoryStatus("/nonexistent/meminfo"));
}

} // namespace
} // namespace quarn
