// quarnc compile on one file: the report, the output and the exit codes.
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace quarn::test;

// Each test passes one argument string to the program, then checks the exit status and the text
// left in out. The statuses keep two kinds of failure apart: 1 for a file that cannot be read,
// compiled or written, 2 for a command line that is refused, with 0 for success. Tests that need
// real files make them in their own TTempDir.
TEST(QuarncCompile, ReportsAFileWithoutRecords) {
    TTempDir dir;
    const std::string input = dir.File("roads.mp");
    WriteFile(input, "[POLYLINE]\nType=0x06\nData0=(1,2),(3,4)\n[END]\n");
    std::string out;
    ASSERT_EQ(Quarnc("compile -o " + dir.File("out.lmp") + " " + input, out), 0) << out;
    // The whole text must match, so an extra or missing line fails. Only the last digit of the
    // time may vary: a run of ten seconds or more fails.
    EXPECT_TRUE(
        std::regex_match(out, std::regex("Import of data from file roads.mp\n"
                                         "Compilation started. Please wait...\n"
                                         "File compilation finished. Elapsed time: 0:00:0[0-9]\n"
                                         "Size in memory: 0 kb\n"
                                         "Found out: town_areas 0, buildings 0, with numbering 0\n"
                                         "There is no Buildings in this map !!!\n")))
        << out;
    // These are the little-endian 32-bit maximum, minimum, minimum and maximum: inside-out bounds
    // that any real point replaces when merged. The polyline leaves neither a record nor a trace
    // in them.
    EXPECT_EQ(ReadBytes(dir.File("out.lmp")),
              Hex("FF FF FF 7F 00 00 00 80 00 00 00 80 FF FF FF 7F"));
}

TEST(QuarncCompile, FailuresKeepAnExistingOutput) {
    TTempDir dir;
    const std::string output = dir.File("out.lmp");
    WriteFile(output, "keep me");
    const std::string truncated = dir.File("cut.mp");
    WriteFile(truncated, "[POLYGON]\nType=0x13\nData0=(1,2),(3,4),(5,6)\n");

    std::string out;
    EXPECT_EQ(Quarnc("compile -o " + output + " " + dir.File("missing.mp"), out), 1);
    EXPECT_NE(out.find("missing.mp"), std::string::npos) << out;
    EXPECT_EQ(Quarnc("compile -o " + output + " " + truncated, out), 1);
    EXPECT_NE(out.find("cut.mp:1: section [POLYGON] has no [END] line"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(output), "keep me");
    // The input is a sample map here, so the missing folder none is what must fail.
    EXPECT_EQ(Quarnc("compile -o " + dir.File("none/out.lmp") + " " + std::string(QUARN_EXAMPLES) +
                         "/sample.mp",
                     out),
              1);
    EXPECT_NE(out.find("none/out.lmp"), std::string::npos) << out;
}

TEST(QuarncCompile, UsageErrors) {
    std::string out;
    EXPECT_EQ(Quarnc("", out), 2);
    EXPECT_EQ(Quarnc("compile in.mp", out), 2);
    // Just above and just below the range 0 to 2, a fraction, and no number. The test creates no
    // in.mp, and a missing input gives 1, so 2 shows that the option is checked first.
    for (const char* level : {"3", "-1", "1.5", "x"}) {
        EXPECT_EQ(Quarnc("compile -o out.lmp --city-level " + std::string(level) + " in.mp", out),
                  2)
            << level;
        EXPECT_NE(out.find("--city-level"), std::string::npos) << out;
    }
    EXPECT_EQ(Quarnc("compile -o out.lmp --report xml in.mp", out), 2);
    ASSERT_EQ(QuarncStdout("compile --help", out), 0);
    EXPECT_NE(out.find("--city-level 0|1|2"), std::string::npos) << out;
}

// "quarnc help [COMMAND]" prints what "--help" prints; a command that is not one is named,
// with the nearest one when it is a typo away.
TEST(QuarncHelp, HelpOfACommandAndUnknownCommands) {
    std::string help, expected;
    // The empty name compares plain help with plain --help. The elements are std::string because +
    // cannot join two C strings.
    for (const std::string command : {"", "compile", "info", "export"}) {
        ASSERT_EQ(QuarncStdout("help " + command, help), 0) << command;
        ASSERT_EQ(QuarncStdout(command + " --help", expected), 0) << command;
        EXPECT_EQ(help, expected) << command;
    }
    const struct {
        std::string args, error;
    } unknown[] = {
        {"compil -o x.lmp a.mp", "unknown command 'compil'; did you mean 'compile'?"},
        {"exprot", "unknown command 'exprot'; did you mean 'export'?"},
        {"inf x.lmp", "unknown command 'inf'; did you mean 'info'?"},
        {"help rendr", "unknown command 'rendr'; did you mean 'render'?"},
        {"frobnicate",
         "unknown command 'frobnicate'; the commands are compile, info, export, render, help"},
    };
    for (const auto& c : unknown) {
        std::string out;
        EXPECT_EQ(Quarnc(c.args, out), 2) << c.args;
        // Only the first line is compared, so more text may follow. Without a line break, find
        // gives npos and substr keeps everything.
        EXPECT_EQ(out.substr(0, out.find('\n')), "quarnc: " + c.error) << c.args;
    }
}
