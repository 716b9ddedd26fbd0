// The file driver: sections, classification, progress, polling, chunks and failures.
#include "compiler/polish/CompileMpFile.h"

#include "TestFiles.h"
#include "compiler/core/Errors.h"
#include "compiler/core/ObjectTypes.h"
#include "compiler/polish/ChunkScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quarn;
using quarn::test::TTempDir;

namespace {

struct TRun {
    bool completed = false;
    std::vector<int32_t> progress;
    int polls = 0;
    std::vector<int32_t> progressAtPoll; // the last percent reported at each poll
    int runs = 0;                        // calls of PollCancelRun
    std::vector<std::string> reported;
    TMemoryStream buffer;
    TFileCompileState state;
};

// Compiles `content` as a file; pollCancel answers true at poll number `cancelAt`. With
// `inRuns` the polls after ordinary lines come in runs.
void Compile(TRun& run, const std::string& content, int32_t cityLevel = 0, int cancelAt = -1,
             bool inRuns = false) {
    TTempDir dir;
    const std::string path = dir.File("map.mp");
    test::WriteFile(path, content);
    const auto poll = [&] {
        run.progressAtPoll.push_back(run.progress.empty() ? -1 : run.progress.back());
        return ++run.polls == cancelAt;
    };
    TFileCompileOptions options{
        .CityAreaLevel = cityLevel,
        .ReportLine = [&](std::string_view t) { run.reported.emplace_back(t); },
        .SetProgress = [&](int32_t p) { run.progress.push_back(p); },
        .PollCancel = poll,
    };
    if (inRuns) {
        options.PollCancelRun = [&](int64_t calls) {
            ++run.runs;
            for (; calls > 0; --calls)
                if (poll())
                    return true;
            return false;
        };
    }
    run.completed = CompileMpFile(path, run.buffer, run.state, options);
}

std::vector<uint8_t> EmptyMap() {
    std::vector<uint8_t> out(BoundsHeaderSize);
    EncodeBounds(EmptyBounds, out.data());
    return out;
}

std::vector<uint8_t> Bytes(const TMemoryStream& s) {
    return {s.Bytes().begin(), s.Bytes().end()};
}

} // namespace

TEST(Driver, EmptyFile) {
    TRun run;
    Compile(run, "");
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(Bytes(run.buffer), EmptyMap());
    EXPECT_EQ(run.progress, std::vector<int32_t>{0});
    EXPECT_EQ(run.polls, 0);
    EXPECT_EQ(run.state.Stats.Records, 0);
}

TEST(Driver, PollsAfterEveryOrdinaryLineAndCompiledSection) {
    TRun run;
    Compile(run,
            "[IMG ID]\n"
            "[polygon]\n" // not a header: lower case
            " [POI]\n"    // not a header: a blank before it
            "[POLYGON]\nType=0x50\nData0=(1,2),(3,4),(5,6)\n[END]\n" // passed over: no poll
            "[POI]\nType=0x2F00\n[END]\n"                            // passed over
            "[POI]\nType=0x2F00\nType=0x3300\nLabel=1\n[END]\n"      // compiled: one poll
            "[POLYGON]\nType=0x13\n[END]\n"                          // compiled: one poll
            "tail\n");
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.polls, 3 + 1 + 1 + 1);
    EXPECT_EQ(Bytes(run.buffer), EmptyMap());
}

TEST(Driver, TypeLineValues) {
    const struct {
        const char* line;
        std::optional<uint32_t> value;
    } cases[] = {
        {"Type=0x13", 0x13},
        {"Type=0x0013", 0x13},
        {"Type=0x6c", 0x6C},
        {"Type=0x13 ", 0},
        {"Type=0x1g", 0},
        {"Type=0x", 0},
        {"Type=0xFFFFFFFF", 0xFFFFFFFFu},
        {"Type=0x100000013", 0},
        {"Type=0x000000013", 0x13},
        {"Type=0X13", std::nullopt},
        {"type=0x13", std::nullopt},
        {"Type=13", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeLineValue(c.line), c.value) << c.line;
}

TEST(Driver, CityAreaLevels) {
    const struct {
        uint32_t type;
        int32_t level;
        uint8_t kind;
    } cases[] = {
        {0x01, -1, rkTownArea}, {0x01, 0, rkTownArea}, {0x02, -1, rkNone},    {0x02, 0, rkNone},
        {0x02, 1, rkTownArea},  {0x03, 1, rkNone},     {0x03, 2, rkTownArea}, {0x13, 0, rkBuilding},
        {0x6C, 0, rkBuilding},  {0x6D, 0, rkBuilding}, {0x6E, 0, rkBuilding}, {0x6F, 0, rkBuilding},
        {0x4A, 2, rkNone},      {0x00, 2, rkNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyPolygonType(c.type, c.level), c.kind) << c.type << " " << c.level;

    // The first type line that selects a kind decides.
    TRun run;
    Compile(run, "[POLYGON]\nType=0x4A\nType=0x13\nType=0x01\n[END]\n");
    EXPECT_EQ(run.state.Header.Kind, rkBuilding);
    EXPECT_EQ(run.polls, 1);
}

TEST(Driver, ProgressWithinAChunk) {
    std::string content;
    for (int i = 0; i < 300; ++i)
        content += "line\n";
    TRun run;
    Compile(run, content);
    std::vector<int32_t> expected;
    for (int p = 0; p < 100; ++p)
        expected.push_back(p);
    EXPECT_EQ(run.progress, expected);
    ASSERT_EQ(run.progressAtPoll.size(), 300u);
    EXPECT_EQ(run.progressAtPoll[2], 0); // SetProgress(1) comes first at index 3
    EXPECT_EQ(run.progressAtPoll[3], 1);
    EXPECT_EQ(run.progressAtPoll[150], 50);
}

TEST(Driver, ProgressStartsAgainWithEachChunk) {
    std::string content;
    for (int i = 0; i < 1000001; ++i)
        content += "x\n";
    content += "[END]\nsecond\nchunk\n";
    TRun run;
    Compile(run, content);
    // 0 at the start, 1..99 in the first chunk, then 0 and 50 in the second of two lines.
    ASSERT_EQ(run.progress.size(), 1u + 99u + 2u);
    EXPECT_EQ(std::vector<int32_t>(run.progress.end() - 3, run.progress.end()),
              (std::vector<int32_t>{99, 0, 50}));
    EXPECT_EQ(run.polls, 1000004);
}

TEST(Driver, SectionWithoutEndFailsWithFileAndLine) {
    const struct {
        const char* content;
        const char* where;
    } cases[] = {
        {"[IMG ID]\n[POLYGON]\nType=0x13\nData0=(1,2)\n",
         ":2: section [POLYGON] has no [END] line"},
        {"a\nb\n[POI]", ":3: section [POI] has no [END] line"},
        {"[POLYGON]\nType=0x50\n", ":1: section [POLYGON] has no [END] line"},
    };
    for (const auto& c : cases) {
        TRun run;
        try {
            Compile(run, c.content);
            ADD_FAILURE() << c.content;
        } catch (const TMapFileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(std::string("map.mp") + c.where), std::string::npos) << message;
        }
        EXPECT_EQ(run.buffer.Size(), 0u) << "no bounds header after a failure";
    }
}

TEST(Driver, CancelStopsAtOnceWithoutHeader) {
    TRun run;
    Compile(run, "a\nb\nc\nd\n", 0, 2);
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.polls, 2);
    EXPECT_EQ(run.buffer.Size(), 0u);
}

TEST(Driver, MissingFileFails) {
    TMemoryStream buffer;
    TFileCompileState state;
    EXPECT_THROW(CompileMpFile("/nonexistent/quarn/map.mp", 0, buffer, {}, {}, {}, state),
                 std::system_error);
}

// Chunks are read, walked and compiled on different threads, several at once: a file of
// many chunks must give exactly what the same sections give in one chunk.
TEST(Driver, ManyChunksGiveWhatOneChunkGives) {
    // Sections of every kind, each different, with conversion failures among them.
    const auto sections = [](int group) {
        std::string s;
        for (int k = group * 10; k < group * 10 + 10; ++k) {
            const std::string n = std::to_string(k);
            s += "[POI]\nType=0x3300\nLabel=" + n + "a\nData0=(" + n + ".001," + n +
                 ".002)\n[END]\n";
            s += "[POI]\nType=0x3300\nLabel=" + n + "\nData0=(" + n + ".0011," + n +
                 ".0021)\n[END]\n";
            s += "[POLYGON]\nType=0x13\nData0=(" + n + ",1),(" + n + ",2),(" + n +
                 ".5,2)\nData1=(" + n + ".1,1.1),(" + n + ".2,1.1),(" + n + ".2,1.2)\n[END]\n";
            s += "[POLYGON]\nType=0x4A\nData0=(" + n + ",5),(" + n + ",6),(" + n + ".5,6)\n[END]\n";
            if (k % 3 == 0)
                s += "[POI]\nType=0x3300\nLabel=1\nData0=(Z" + n + ",2)\n[END]\n";
            if (k % 4 == 0)
                s += "[POI]\nType=0x3300\nLabel=" + n + "toolong\nData0=(1,2)\n[END]\n";
        }
        return s;
    };
    std::string oneChunk;
    std::string manyChunks;
    std::string filler;
    for (int i = 0; i < 500000; ++i)
        filler += "x\n";
    for (int group = 0; group < 10; ++group) {
        oneChunk += sections(group);
        manyChunks += filler + sections(group);
    }
    TRun one;
    TRun many;
    Compile(one, oneChunk);
    Compile(many, manyChunks);
    ASSERT_TRUE(one.completed);
    ASSERT_TRUE(many.completed);
    EXPECT_GT(many.progress.size(), 5 * 99u) << "five chunks or more";
    EXPECT_EQ(Bytes(many.buffer), Bytes(one.buffer));
    EXPECT_EQ(many.reported, one.reported);
    EXPECT_EQ(many.reported.size(), 34u);
    EXPECT_EQ(many.polls, one.polls + 10 * 500000);
    EXPECT_EQ(many.state.Stats.Records, one.state.Stats.Records);
    EXPECT_EQ(many.state.Stats.Numbered, one.state.Stats.Numbered);
    EXPECT_EQ(many.state.CurrentPoint, one.state.CurrentPoint);
    EXPECT_EQ(many.state.LabelBytes, one.state.LabelBytes);
}

// A section that the file ends in: the lines read before the end are reported, as far
// as the section was read, then the file fails.
// A front end that asks where each line comes from gets the number of the failing "Data"
// line, counted from 1 through the whole file whatever piece it lies in (two here), and the same
// text; ReportLine then hears nothing of those lines.
TEST(Driver, ReportLinesTellTheLineTheyComeFrom) {
    std::string text;
    uint64_t lines = 0;
    std::vector<std::pair<std::string, uint64_t>> expected;
    const auto add = [&](const std::string& part) {
        text += part;
        lines += uint64_t(std::count(part.begin(), part.end(), '\n'));
    };
    for (int group = 0; group < 4; ++group) {
        std::string filler;
        for (int i = 0; i < 400000; ++i)
            filler += "x\n";
        add(filler + "[POI]\nType=0x3300\nLabel=1\n");
        add("Data0=(Z" + std::to_string(group) + ",2)\n");
        expected.push_back(
            {"ERROR : 'Z" + std::to_string(group) + "' is not a valid integer value", lines});
        add("[END]\n[POLYGON]\nType=0x13\nData0=(1,2),(1,3),(2,3)\n");
        add("Data1=(1,2),(1,x)\n");
        // Polygon lines are read upper-cased.
        expected.push_back({"ERROR : 'X' is not a valid integer value", lines});
        add("[END]\n");
    }
    test::TTempDir dir;
    const std::string path = dir.File("far.mp");
    test::WriteFile(path, text);
    std::vector<std::pair<std::string, uint64_t>> reported;
    int plain = 0;
    TMemoryStream buffer;
    TFileCompileState state;
    ASSERT_TRUE(CompileMpFile(path, buffer, state,
                              {.ReportLine = [&](std::string_view) { ++plain; },
                               .ReportLineAt =
                                   [&](std::string_view line, uint64_t number) {
                                       reported.push_back({std::string(line), number});
                                   }}));
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(plain, 0);
}

TEST(Driver, SectionWithoutEndReportsWhatWasReadBefore) {
    const struct {
        const char* content;
        std::vector<std::string> reported;
    } cases[] = {
        {"[POLYGON]\nType=0x13\nData0=(Z1,2)\nData1=(1,2),(3,4),(5,6)\n",
         {"ERROR : 'Z1' is not a valid integer value"}},
        {"[POI]\nType=0x3300\nLabel=7\nData0=(Z2,2)\n",
         {"ERROR : 'Z2' is not a valid integer value"}},
        // Without a label the search for it reaches the end first.
        {"[POI]\nType=0x3300\nData0=(Z3,2)\n", {}},
    };
    for (const auto& c : cases) {
        TRun run;
        EXPECT_THROW(Compile(run, c.content), TMapFileError) << c.content;
        EXPECT_EQ(run.reported, c.reported) << c.content;
    }
}

// Without a poll (quarnc) the ordinary lines are passed in runs, not one by one: the
// percents reported must be those of the walk with a poll after every line, also where a
// run of ordinary lines spans several of them.
TEST(Driver, ProgressIsTheSameWithoutPolls) {
    std::string content;
    for (int i = 0; i < 1100000; ++i)
        content += i % 30011 ? "x\n" : "[POLYGON]\nType=0x13\nData0=(1,2),(3,4),(5,6)\n[END]\n";
    content += "[POI]\nType=0x2F00\n[END]\nlast\n";
    TRun polled;
    Compile(polled, content);
    TTempDir dir;
    const std::string path = dir.File("map.mp");
    test::WriteFile(path, content);
    std::vector<int32_t> progress;
    TMemoryStream buffer;
    TFileCompileState state;
    ASSERT_TRUE(CompileMpFile(
        path, 0, buffer, {}, [&](int32_t p) { progress.push_back(p); }, {}, state));
    EXPECT_GT(polled.progress.size(), 150u) << "two chunks";
    EXPECT_EQ(progress, polled.progress);
    EXPECT_EQ(Bytes(buffer), Bytes(polled.buffer));
}

// The polls of a run of ordinary lines taken at once: the percents, the percent each poll
// sees, the output and where a stop ends the file are those of polls one by one.
TEST(Driver, PollsInRunsAreThePollsOneByOne) {
    std::string content;
    for (int i = 0; i < 1100000; ++i)
        content += i % 30011 ? "x\n" : "[POI]\nType=0x3300\nLabel=1\nData0=(1,2)\n[END]\n";
    content += "last\n";
    for (const int cancelAt : {-1, 1, 3, 4, 5000, 30012, 1000003}) {
        TRun single, runs;
        Compile(single, content, 0, cancelAt);
        Compile(runs, content, 0, cancelAt, true);
        EXPECT_EQ(runs.completed, single.completed) << cancelAt;
        EXPECT_EQ(runs.polls, single.polls) << cancelAt;
        EXPECT_EQ(runs.progress, single.progress) << cancelAt;
        EXPECT_EQ(runs.progressAtPoll, single.progressAtPoll) << cancelAt;
        EXPECT_EQ(Bytes(runs.buffer), Bytes(single.buffer)) << cancelAt;
        EXPECT_EQ(runs.state.Stats.Records, single.state.Stats.Records) << cancelAt;
        if (cancelAt < 0) {
            EXPECT_LT(runs.runs * 100, runs.polls) << "polls taken in runs";
        }
    }
}
