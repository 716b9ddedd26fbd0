// quarnc's progress bar: what it draws for a file's bytes, and that it draws on a terminal
// alone.
#include "cli/ProgressBar.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace quarn;
using namespace std::chrono_literals;
using quarn::test::TTempDir;

namespace {

// A bar on a string with a clock the test moves.
struct TBarOnString {
    std::ostringstream Out;
    std::chrono::steady_clock::time_point Now{};
    TProgressBar Bar;

    explicit TBarOnString(bool enabled = true, int columns = 80)
        : Bar(Out, enabled, {200ms, columns, [this] { return Now; }}) {}

    // The line drawn last, without its control sequences.
    std::string Line() const {
        const std::string text = Out.str();
        const size_t start = text.rfind('\r');
        std::string line = text.substr(start == std::string::npos ? 0 : start + 1);
        const size_t end = line.find("\x1b[K");
        return end == std::string::npos ? line : line.substr(0, end);
    }
    size_t Draws() const {
        const std::string text = Out.str();
        return size_t(std::count(text.begin(), text.end(), '\r'));
    }
};

// The percentages drawn, in order, from a terminal's output.
std::vector<int> Percentages(const std::string& output) {
    std::vector<int> found;
    for (size_t at = output.find('%'); at != std::string::npos; at = output.find('%', at + 1)) {
        size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(output[start - 1])))
            --start;
        if (start < at)
            found.push_back(std::stoi(output.substr(start, at - start)));
    }
    return found;
}

} // namespace

TEST(ProgressBar, ShowsBytesThroughputAndTimeLeft) {
    TBarOnString s;
    s.Bar.Start("town.mp");
    s.Bar.Show({0, 1000000000});
    EXPECT_EQ(s.Line(), "town.mp [                              ]   0%");
    s.Now += 2s;
    s.Bar.Show({250000000, 1000000000});
    EXPECT_EQ(s.Line(), "town.mp [#######                       ]  25%  125 MB/s  0:06 left");

    // Several passes: the share is of all of them, and the pass is named.
    s.Bar.Start("town.osm.pbf");
    s.Now += 3s;
    s.Bar.Show({500000000, 1000000000, 2, 3});
    EXPECT_EQ(s.Line(), "town.osm.pbf pass 2/3 [##############               ]  50%  500 MB/s  "
                        "0:03 left");

    // A pipe: no size, so no share and no time left.
    s.Bar.Start("-");
    s.Now += 4s;
    s.Bar.Show({2000000000, 0});
    EXPECT_EQ(s.Line(), "-  2.00 GB  500 MB/s");
}

TEST(ProgressBar, DrawsOnATerminalAtMostOnceAnIntervalAndNeverGoesBack) {
    TBarOnString off(false);
    off.Bar.Start("a.mp");
    off.Bar.Show({5, 10});
    off.Bar.Clear();
    EXPECT_EQ(off.Out.str(), "");

    constexpr uint64_t MB = 1000000;
    TBarOnString s;
    s.Bar.Start("a.mp");
    s.Bar.Show({10 * MB, 100 * MB});
    s.Bar.Show({20 * MB, 100 * MB}); // within the interval: not drawn
    EXPECT_EQ(s.Draws(), 1u);
    s.Now += 300ms;
    s.Bar.Show({20 * MB, 100 * MB});
    EXPECT_EQ(s.Draws(), 2u);
    s.Now += 300ms;
    s.Bar.Show({15 * MB, 100 * MB}); // a share below the last one shown keeps the bar where it was
    EXPECT_EQ(s.Draws(), 3u);
    EXPECT_NE(s.Line().find(" 20%"), std::string::npos) << s.Line();

    // A report line takes the bar off; it comes back with a later update, once the interval
    // since the last draw has gone.
    s.Bar.Clear();
    EXPECT_TRUE(s.Out.str().ends_with("\r\x1b[K"));
    s.Bar.Show({30 * MB, 100 * MB});
    EXPECT_TRUE(s.Out.str().ends_with("\r\x1b[K"));
    s.Now += 300ms;
    s.Bar.Show({30 * MB, 100 * MB});
    EXPECT_NE(s.Line().find(" 30%"), std::string::npos);
}

TEST(ProgressBar, FitsANarrowTerminal) {
    for (const int columns : {80, 40, 20}) {
        TBarOnString s(true, columns);
        s.Bar.Start("a-rather-long-name-of-a-country-extract.mp");
        s.Now += 2s;
        s.Bar.Show({500000000, 1000000000});
        EXPECT_LT(s.Line().size(), size_t(columns)) << s.Line();
        EXPECT_NE(s.Line().find("50%"), std::string::npos) << s.Line();
    }
}

#ifdef QUARNC_PATH
// quarnc under a pseudo-terminal (script(1) gives the command one), its report sent
// away, so what comes back is standard error.
TEST(QuarncProgress, OneRunFromStartToEndOnATerminalAndNothingOnAPipe) {
    TTempDir dir;
    // Three chunks of a million lines, so that the bar crosses chunk ends.
    std::string map;
    for (int chunk = 0; chunk < 3; ++chunk) {
        for (int i = 0; i < 1000001; ++i)
            map += ";\n";
        map += "[POLYGON]\nType=0x13\nData0=(1,1),(1,2),(2,2)\n[END]\n";
    }
    const std::string path = dir.File("three chunks.mp");
    test::WriteFile(path, map);
    const std::string compile = std::string(QUARNC_PATH) + " compile -o '" + dir.File("out.lmp") +
                                "' '" + path + "' >/dev/null";

    std::string piped;
    ASSERT_EQ(test::RunCommand("QUARNC_PROGRESS_INTERVAL_MS=0 " + compile + " 2>&1", piped), 0);
    EXPECT_EQ(piped, "");

    std::string terminal;
    if (!test::TerminalAvailable(terminal))
        GTEST_SKIP() << "no pseudo-terminal: " << terminal;
    ASSERT_EQ(test::RunOnTerminal("QUARNC_PROGRESS_INTERVAL_MS=0 " + compile, terminal), 0)
        << terminal;
    const std::vector<int> percentages = Percentages(terminal);
    ASSERT_GE(percentages.size(), 10u) << terminal;
    EXPECT_LE(percentages.front(), 5);
    EXPECT_GE(percentages.back(), 95);
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end())) << terminal;
    EXPECT_NE(terminal.find("three chunks.mp ["), std::string::npos);
}
#endif
