// House numbers: the label, the position, the thinning and the records written.
#include "compiler/core/HouseNumber.h"
#include "compiler/core/PointGrid.h"
#include "compiler/polish/CompileMpFile.h"
#include "compiler/polish/Coordinates.h"
#include "compiler/polish/LineReader.h"

#include "TestFiles.h"
#include "compiler/polish/Errors.h"
#include "compiler/polish/HouseNumberSection.h"
#include "compiler/polish/ParsedChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quarn;
using quarn::test::Hex;
using quarn::test::TTempDir;

namespace {

// Degrees text that converts to exactly `units` map units: seven decimals are finer than
// a map unit, so the nearest ten-millionth always rounds back.
std::string DegreesText(int32_t units) {
    const int64_t magnitude = units < 0 ? -int64_t(units) : int64_t(units);
    const int64_t tenMillionths = (magnitude * 20000000 + 460800) / (2 * 460800);
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld.%07lld", units < 0 ? "-" : "",
                  static_cast<long long>(tenMillionths / 10000000),
                  static_cast<long long>(tenMillionths % 10000000));
    if (DegreesToMapUnits(text) != units)
        throw std::logic_error(std::string("no exact text: ") + text);
    return text;
}

std::string DataLine(TMapPoint p) {
    return "Data0=(" + DegreesText(p.Y) + "," + DegreesText(p.X) + ")";
}

// One house-number section; an empty `labelLine` leaves the "Label=" line out.
std::string House(TMapPoint p, const std::string& labelLine) {
    std::string text = "[POI]\nType=0x3300\n";
    if (!labelLine.empty())
        text += labelLine + "\n";
    return text + DataLine(p) + "\n[END]\n";
}

struct TRun {
    std::vector<std::string> reported;
    TMemoryStream buffer;
    TFileCompileState state;

    // Compiles `content` as one file with the state of this run.
    void Compile(const std::string& content) {
        TTempDir dir;
        const std::string path = dir.File("map.mp");
        test::WriteFile(path, content);
        ASSERT_TRUE(CompileMpFile(
            path, 0, buffer, [&](std::string_view t) { reported.emplace_back(t); }, {}, {}, state));
    }

    // The records, without the bounds header.
    std::vector<uint8_t> Records() const {
        const auto bytes = buffer.Bytes();
        return {bytes.begin() + BoundsHeaderSize, bytes.end()};
    }
};

std::vector<TMapPoint> InUse(const LN_PtArray_& list, int32_t count) {
    return {list.begin(), list.begin() + count};
}

struct TSectionCall {
    // The lines are views into the reader's copy of the file, so the reader stays.
    TTempDir dir;
    std::unique_ptr<TChunkReader> reader;
    TLineList lines;
    std::vector<std::string> reported;
    TMemoryStream buffer;
    TFileCompileState state;
    TLineIndex result = -1;

    // Calls CompileHouseNumber on the section whose "[POI]" is the first line of `content`.
    void Run(const std::string& content) {
        const std::string path = dir.File("map.mp");
        test::WriteFile(path, content);
        reader = std::make_unique<TChunkReader>(path);
        ASSERT_TRUE(reader->ReadChunk(lines));
        state.StartFile();
        state.Buffer = &buffer;
        buffer.SetPosition(BoundsHeaderSize);
        state.ReportLine = [&](std::string_view t) { reported.emplace_back(t); };
        state.Header.Kind = rkNumber;
        result = CompileHouseNumber(lines, lines.PlaceOf(1), state);
    }
};

} // namespace

// The eight house numbers of one file, with clusters, a drop, and a head without label.
TEST(HouseNumber, WorkedExampleOfEightHouseNumbers) {
    TRun run;
    run.Compile(House({0, 0}, "Label=1") + House({150, 150}, "Label=3") +
                House({160, 140}, "Label=3A") + House({200, 0}, "Label=5") +
                House({25, 0}, "Label=2") + House({0, 400}, "") + House({10, 410}, "Label=7") +
                House({30, 380}, "Label=9"));

    EXPECT_EQ(run.Records(), Hex("01 00 33 01 00 00 00 00 00 00 00 00 31 00 00 00 "
                                 "01 00 34 01 96 00 00 00 96 00 00 00 33 00 00 00 "
                                 "01 00 33 01 C8 00 00 00 00 00 00 00 35 00 00 00 "
                                 "01 00 34 01 19 00 00 00 00 00 00 00 32 00 00 00 "
                                 "01 00 34 01 1E 00 00 00 7C 01 00 00 39 00 00 00"));
    // The bounds take in the dropped points too: (10, 410) is the highest.
    EXPECT_EQ(run.state.Bounds, (TMapBounds{0, 410, 200, 0}));
    EXPECT_EQ(run.state.Stats.Numbered, 5);
    EXPECT_EQ(run.state.Stats.Records, 5);
    EXPECT_EQ(InUse(run.state.HeadPoints, run.state.HeadCount),
              (std::vector<TMapPoint>{{0, 0}, {200, 0}, {0, 400}}));
    EXPECT_EQ(InUse(run.state.KeptPoints, run.state.KeptCount),
              (std::vector<TMapPoint>{{0, 0}, {150, 150}, {200, 0}, {25, 0}, {0, 400}, {30, 380}}));
    EXPECT_TRUE(run.reported.empty());
}

struct TLabelCase {
    const char* name;
    std::string labelLines; // the section's lines before its "Data" line
    const char* record;     // hex of the record written, "" for none
};

// The first "Label=" line, upper-cased, unchanged otherwise, in a label field of 4 or 8.
TEST(HouseNumber, LabelsAsWritten) {
    const TLabelCase cases[] = {
        {"two bytes", "Label=12", "01 00 33 02 E8 03 00 00 30 F8 FF FF 31 32 00 00"},
        {"lower case", "Label=12a", "01 00 33 03 E8 03 00 00 30 F8 FF FF 31 32 41 00"},
        {"blanks kept", "Label= 7 ", "01 00 33 03 E8 03 00 00 30 F8 FF FF 20 37 20 00"},
        {"four bytes", "Label=10/b", "01 00 33 04 E8 03 00 00 30 F8 FF FF 31 30 2F 42 00 00 00 00"},
        {"six bytes", "Label=123456",
         "01 00 33 06 E8 03 00 00 30 F8 FF FF 31 32 33 34 35 36 00 00"},
        {"first label counts", "Label=3\nLabel=4444444",
         "01 00 33 01 E8 03 00 00 30 F8 FF FF 33 00 00 00"},
        {"key in capitals only", "LABEL=8\nlabel=9", ""},
        {"empty label", "Label=", ""},
        {"no label", "Type=0x3300", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRun run;
        run.Compile("[POI]\nType=0x3300\n" + c.labelLines + "\n" + DataLine({1000, -2000}) +
                    "\n[END]\n");
        EXPECT_EQ(run.Records(), Hex(c.record));
        const int32_t written = *c.record ? 1 : 0;
        EXPECT_EQ(run.state.Stats.Numbered, written);
        EXPECT_EQ(run.state.Stats.Records, written);
        // Written or not, the house number takes its place in the lists.
        EXPECT_EQ(run.state.HeadCount, 1);
        EXPECT_EQ(run.state.KeptCount, 1);
    }
}

// The compiling thread reads a chunk's labels after its buffer took a later piece: the
// kept copies must stay whole however the chunk grows.
TEST(HouseNumber, KeptLabelsOutliveTheirLines) {
    TParsedChunk chunk;
    std::vector<std::string> labels;
    for (int i = 0; i < 1000; ++i) {
        std::string text = std::to_string(i) + "A";
        THouseNumberSection section;
        section.LabelSize = chunk.KeepLabel(text);
        section.HasLabel = true;
        text.assign(text.size(), '?'); // the line's bytes are read into again
        chunk.HouseNumbers.push_back(section);
        labels.push_back(std::to_string(i) + "A");
    }
    size_t at = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        ASSERT_EQ(chunk.LabelText.substr(at, chunk.HouseNumbers[i].LabelSize), labels[i]) << i;
        at += chunk.HouseNumbers[i].LabelSize;
    }
}

// The usual four body lines are read in one go; any other shape is left to the general
// walk. Where the shortcut reads a section, it finds what the general walk finds.
TEST(HouseNumber, UsualShapeReadsAsTheGeneralWalk) {
    const std::string data = DataLine({300, -700});
    const struct {
        std::string body; // the lines after "[POI]"
        bool usual;
    } cases[] = {
        {"Type=0x3300\nLabel=12A\n" + data + "\n[END]\n", true},
        {"Type=0x3300\nLabel=123456\n" + data + "\n[END]", true}, // the file's last line
        {"Type=0x3300\nLabel=\nData1=(1.5,2.5),(3.5,4.5)\n[END]\n", true},
        {"Type=0x3300\r\nLabel=12A\r\n" + data + "\r\n[END]\r\n", false},
        {"Type=0x3300\nLabel=12A\r\n" + data + "\n[END]\n", false},
        {"Type=0x3300\nLabel=1234567\n" + data + "\n[END]\n", false},
        {"Type=0x3300\nLabel=1\nData0=(50.1,x30)\n[END]\n", false},
        {"Type=0x3300\n" + data + "\nLabel=1\n[END]\n", false},
        {"Type=0x3300\nLabel=1\n" + data + "\nEndLevel=1\n[END]\n", false},
        {"Type=0x3300\nLabel=1\n" + data + "\n[END] \n[END]\n", false},
        {"Type=0x33000\nLabel=1\n" + data + "\n[END]\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        TTempDir dir;
        const std::string path = dir.File("map.mp");
        test::WriteFile(path, "[POI]\n" + c.body);
        TChunkReader reader(path);
        TLineList lines;
        ASSERT_TRUE(reader.ReadChunk(lines));
        const auto started = [] {
            TParsedChunk chunk;
            chunk.Bounds = {-1000, 1000, 1000, -1000};
            chunk.CurrentPoint = {7, 8};
            return chunk;
        };
        TParsedChunk usual = started();
        const auto end = ReadPlainHouseNumberSection(lines, lines.PlaceOf(1), usual);
        ASSERT_EQ(end.has_value(), c.usual);
        if (!c.usual) {
            EXPECT_TRUE(usual.HouseNumbers.empty());
            EXPECT_TRUE(usual.LabelText.empty());
            EXPECT_EQ(usual.Bounds, started().Bounds);
            EXPECT_EQ(usual.CurrentPoint, started().CurrentPoint);
            EXPECT_FALSE(usual.PointConverted);
            continue;
        }
        TParsedChunk general = started();
        EXPECT_EQ(*end, ReadHouseNumberSection(lines, lines.PlaceOf(1), general));
        ASSERT_EQ(usual.HouseNumbers.size(), 1u);
        const THouseNumberSection& u = usual.HouseNumbers[0];
        const THouseNumberSection& g = general.HouseNumbers[0];
        EXPECT_EQ(u.LabelSize, g.LabelSize);
        EXPECT_EQ(usual.LabelText, general.LabelText);
        EXPECT_EQ(u.HasLabel, g.HasLabel);
        EXPECT_EQ(u.HasPoint, g.HasPoint);
        EXPECT_EQ(u.Position, g.Position);
        EXPECT_EQ(usual.Bounds, general.Bounds);
        EXPECT_EQ(usual.CurrentPoint, general.CurrentPoint);
        EXPECT_EQ(usual.PointConverted, general.PointConverted);
        EXPECT_TRUE(general.Reports.empty());
    }
}

// A label longer than 6 bytes gives the section up: nothing written, no list changed,
// FirstLine returned; its points still widen the bounds.
TEST(HouseNumber, TooLongLabelReturnsFirstLine) {
    for (const std::string& label : {std::string("1234567"), std::string(300, '9')}) {
        SCOPED_TRACE(label.size());
        TSectionCall call;
        call.Run(House({5000, 6000}, "Label=" + label));
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.buffer.Size(), 0u);
        EXPECT_EQ(call.state.HeadCount, 0);
        EXPECT_EQ(call.state.KeptCount, 0);
        EXPECT_EQ(call.state.Stats.Records, 0);
        EXPECT_EQ(call.state.Bounds, (TMapBounds{5000, 6000, 5000, 6000}));
    }
    // Within a file the driver then walks the section as ordinary lines and goes on.
    TRun run;
    run.Compile(House({0, 0}, "Label=1234567") + House({0, 0}, "Label=1"));
    EXPECT_EQ(run.Records(), Hex("01 00 33 01 00 00 00 00 00 00 00 00 31 00 00 00"));
}

// The position is the last point converted; every point widens the bounds; a failing
// "Data" line is reported and the scan goes on.
TEST(HouseNumber, PositionFromTheLastPointConverted) {
    TSectionCall call;
    call.Run("[POI]\n" + DataLine({-40, 70}) +
             "\nType=0x3300\nLabel=4\n"
             "Data0=(" +
             DegreesText(10) + "," + DegreesText(20) + "),(" + DegreesText(30) + "," +
             DegreesText(-50) +
             ")\n"
             "Data0=(55.75,x37.6046)\n"
             "Data0=(" +
             DegreesText(90) + "," + DegreesText(60) +
             ")\n"
             "Data1=(" +
             DegreesText(0) +
             ",1.5e+02)\n"
             "[END]\n");
    EXPECT_EQ(call.result, 8);
    EXPECT_EQ(call.reported,
              (std::vector<std::string>{"ERROR : 'X37' is not a valid integer value",
                                        "ERROR : '5E+0200' is not a valid integer value"}));
    // The last good line's point: (60, 90); the failing pairs moved nothing.
    EXPECT_EQ(std::vector<uint8_t>(call.buffer.Bytes().begin() + BoundsHeaderSize,
                                   call.buffer.Bytes().end()),
              Hex("01 00 33 01 3C 00 00 00 5A 00 00 00 34 00 00 00"));
    EXPECT_EQ(call.state.Bounds, (TMapBounds{-50, 90, 60, 10}));
}

// A section without a point of its own is passed over, whatever its label: nothing
// written, no list or counter changed; only a too long label still returns FirstLine.
TEST(HouseNumber, SectionWithoutPointIsPassedOver) {
    const std::string bodies[] = {
        "Label=12\n",
        "Label=\n",
        "Label=12\nData0=(x55.75,37.6)\n",
        "Label=12\nData0=\n",
        "Label=12\nData0=(55.75,x)\nData0=(1.5e+02,0)\n",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        TSectionCall call;
        call.state.CurrentPoint = {123, 456}; // left by an earlier section
        call.Run("[POI]\nType=0x3300\n" + body + "[END]\n");
        EXPECT_EQ(call.result, call.lines.Count() - 1);
        EXPECT_EQ(call.buffer.Size(), 0u);
        EXPECT_EQ(call.state.HeadCount, 0);
        EXPECT_EQ(call.state.KeptCount, 0);
        EXPECT_EQ(call.state.Stats.Numbered, 0);
        EXPECT_EQ(call.state.Stats.Records, 0);
        EXPECT_EQ(call.state.CurrentPoint, (TMapPoint{123, 456}));
    }
    TSectionCall tooLong;
    tooLong.Run("[POI]\nType=0x3300\nLabel=1234567\n[END]\n");
    EXPECT_EQ(tooLong.result, 1);
}

TEST(HouseNumber, MissingEndIsNotCaught) {
    TSectionCall call;
    EXPECT_THROW(call.Run("[POI]\nType=0x3300\nLabel=1\n" + DataLine({1, 2}) + "\n"),
                 TLineIndexError);
    EXPECT_EQ(call.buffer.Size(), 0u);
    // The label is looked for first: without one, no "Data" line of the section is read
    // before it fails; with one, a bad "Data" line is reported first.
    for (const bool labelled : {false, true}) {
        TSectionCall bad;
        EXPECT_THROW(bad.Run(std::string("[POI]\nType=0x3300\n") + (labelled ? "Label=1\n" : "") +
                             "Data0=(x55.75,37.6)\n" + DataLine({1, 2}) + "\n"),
                     TLineIndexError);
        EXPECT_EQ(bad.reported.size(), labelled ? 1u : 0u) << labelled;
        EXPECT_EQ(bad.state.Bounds.Left == EmptyBounds.Left, !labelled) << labelled;
    }
}

struct TThinCase {
    const char* name;
    TMapPoint second; // thinned after a labelled head at (1000, 1000)
    const char* secondRecord;
};

// Both windows are strict, on each axis.
TEST(HouseNumber, ThinningWindowsAreStrict) {
    const TThinCase cases[] = {
        {"200 on X opens a cluster",
         {1200, 1000},
         "01 00 33 01 B0 04 00 00 E8 03 00 00 32 00 00 00"},
        {"199 on X is near", {1199, 1000}, "01 00 34 01 AF 04 00 00 E8 03 00 00 32 00 00 00"},
        {"-200 on Y opens a cluster",
         {1100, 800},
         "01 00 33 01 4C 04 00 00 20 03 00 00 32 00 00 00"},
        {"199 on both is near", {801, 1199}, "01 00 34 01 21 03 00 00 AF 04 00 00 32 00 00 00"},
        {"25 from the kept head stays",
         {1025, 1000},
         "01 00 34 01 01 04 00 00 E8 03 00 00 32 00 00 00"},
        {"24 on both is dropped", {976, 1024}, ""},
        {"25 on one axis only stays",
         {1024, 975},
         "01 00 34 01 00 04 00 00 CF 03 00 00 32 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRun run;
        run.Compile(House({1000, 1000}, "Label=1") + House(c.second, "Label=2"));
        EXPECT_EQ(
            run.Records(),
            Hex(std::string("01 00 33 01 E8 03 00 00 E8 03 00 00 31 00 00 00 ") + c.secondRecord));
    }
}

// A head without a label still thins its neighbours.
TEST(HouseNumber, UnlabelledHeadThinsLaterHouseNumbers) {
    TRun run;
    run.Compile(House({0, 0}, "Label=") + House({24, -24}, "Label=1") +
                House({-150, 100}, "Label=2"));
    EXPECT_EQ(run.Records(), Hex("01 00 34 01 6A FF FF FF 64 00 00 00 32 00 00 00"));
    EXPECT_EQ(run.state.Stats.Numbered, 1);
}

// Each file starts with empty lists: compiling the same file twice gives the same bytes.
TEST(HouseNumber, FilesNeverThinEachOther) {
    const std::string map =
        House({0, 0}, "Label=1") + House({10, 10}, "Label=2") + House({100, 0}, "Label=3");
    TRun run;
    run.Compile(map);
    const auto first = run.Records();
    run.Compile(map);
    EXPECT_EQ(run.Records(), first);
    EXPECT_EQ(run.state.HeadCount, 1);
    EXPECT_EQ(run.state.KeptCount, 2);
    EXPECT_EQ(run.state.Stats.Numbered, 2);
}

TEST(HouseNumber, ListsGrowByBlocks) {
    TFileCompileState state;
    state.StartFile();
    for (int32_t i = 0; i < PointListBlock; ++i)
        ThinHouseNumber(state, {i * 1000, 0});
    EXPECT_EQ(state.HeadPoints.size(), size_t(PointListBlock));
    EXPECT_EQ(ThinHouseNumber(state, {-5000, 0}), rkNumber);
    EXPECT_EQ(state.HeadPoints.size(), size_t(2 * PointListBlock));
    EXPECT_EQ(state.KeptPoints.size(), size_t(2 * PointListBlock));
    EXPECT_EQ(state.HeadCount, PointListBlock + 1);
    EXPECT_EQ(state.HeadPoints[size_t(PointListBlock)], (TMapPoint{-5000, 0}));
    EXPECT_EQ(ThinHouseNumber(state, {-5010, 0}), rkNone);
    EXPECT_EQ(ThinHouseNumber(state, {-5030, 0}), rkNumberNear);
}

// Differences are taken in 64 bits: points at the two ends of the 32-bit range are far
// apart, not 1 unit apart as a wrapped difference would say.
TEST(HouseNumber, NearAnyDoesNotWrap) {
    LN_PtArray_ list;
    list.push_back({INT32_MAX, INT32_MIN});
    EXPECT_FALSE(NearAny(list, 1, {INT32_MIN, INT32_MAX}, 25));
    EXPECT_TRUE(NearAny(list, 1, {INT32_MAX - 24, INT32_MIN + 24}, 25));
    EXPECT_FALSE(NearAny(list, 0, {INT32_MAX, INT32_MIN}, 25));
    TPointGrid grid(1);
    grid.Add({INT32_MAX, INT32_MIN});
    EXPECT_FALSE(grid.NearAny({INT32_MIN, INT32_MAX}));
    EXPECT_TRUE(grid.NearAny({INT32_MAX, INT32_MIN}));
    EXPECT_FALSE(grid.NearAny({INT32_MAX - 1, INT32_MIN}));
}

namespace {

// `p` moved by (dx, dy), kept within the 32-bit range.
TMapPoint Moved(TMapPoint p, int64_t dx, int64_t dy) {
    const auto clamp = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {clamp(p.X + dx), clamp(p.Y + dy)};
}

} // namespace

// The grids answer exactly as the plain scan of the lists, on long sequences crowded with
// points at exactly 200 and 25 units from earlier ones, and at 199 and 24.
TEST(HouseNumber, GridsAnswerAsTheScan) {
    std::mt19937_64 random(20240611);
    const int32_t offsets[] = {-200, -199, -25, -24, 0, 24, 25, 199, 200};
    for (const int32_t origin : {0, -7, INT32_MIN + 300, INT32_MAX - 700}) {
        SCOPED_TRACE(origin);
        TFileCompileState state;
        state.StartFile();
        LN_PtArray_ heads;
        LN_PtArray_ kept;
        int32_t headCount = 0;
        int32_t keptCount = 0;
        std::vector<TMapPoint> seen{{origin, origin}};
        int kinds[256] = {};
        for (int step = 0; step < 20000; ++step) {
            // Mostly a point at one of the critical distances from an earlier one.
            const bool fresh = random() % 8 == 0;
            const TMapPoint base = fresh ? TMapPoint{origin, origin} : seen[random() % seen.size()];
            const TMapPoint p =
                fresh ? Moved(base, int64_t(random() % 5000), int64_t(random() % 5000))
                      : Moved(base, offsets[random() % 9], offsets[random() % 9]);
            seen.push_back(p);
            // The plain scan, as the thinning is defined.
            const bool nearHead = NearAny(heads, headCount, p, HeadThreshold);
            const bool nearKept = NearAny(kept, keptCount, p, KeptThreshold);
            ASSERT_EQ(state.HeadGrid.NearAny(p), nearHead) << step;
            ASSERT_EQ(state.KeptGrid.NearAny(p), nearKept) << step;
            const uint8_t expected = nearKept ? rkNone : nearHead ? rkNumberNear : rkNumber;
            if (expected == rkNumber)
                AppendPoint(heads, headCount, p);
            if (expected != rkNone)
                AppendPoint(kept, keptCount, p);
            ASSERT_EQ(ThinHouseNumber(state, p), expected) << step;
            ++kinds[expected];
        }
        EXPECT_EQ(InUse(state.HeadPoints, state.HeadCount), InUse(heads, headCount));
        EXPECT_EQ(InUse(state.KeptPoints, state.KeptCount), InUse(kept, keptCount));
        // The sequence exercises every outcome, many times.
        EXPECT_GT(kinds[rkNone], 1000);
        EXPECT_GT(kinds[rkNumber], 40);
        EXPECT_GT(kinds[rkNumberNear], 1000);
    }
}

// A grid that receives every point, many to a cell, still answers as the scan.
TEST(HouseNumber, GridWithCrowdedCellsAnswersAsTheScan) {
    std::mt19937_64 random(7);
    for (const int32_t threshold : {1, KeptThreshold, HeadThreshold}) {
        SCOPED_TRACE(threshold);
        const int32_t t = threshold;
        const int32_t offsets[] = {-3 * t, -t, 1 - t, -1, 0, 1, t - 1, t, 3 * t, 5 * t, -4 * t};
        TPointGrid grid(threshold);
        LN_PtArray_ list;
        int32_t count = 0;
        std::vector<TMapPoint> seen{{-100, 50}};
        int nearAnswers = 0;
        for (int step = 0; step < 6000; ++step) {
            const TMapPoint base = seen[random() % seen.size()];
            const TMapPoint p = Moved(base, offsets[random() % 11], offsets[random() % 11]);
            seen.push_back(p);
            const bool near = NearAny(list, count, p, threshold);
            ASSERT_EQ(grid.NearAny(p), near) << step;
            nearAnswers += near;
            if (random() % 2) {
                AppendPoint(list, count, p);
                grid.Add(p);
            }
        }
        EXPECT_EQ(grid.Count(), count);
        // Both answers come often.
        EXPECT_GT(nearAnswers, 300);
        EXPECT_LT(nearAnswers, 5700);
        grid.Clear();
        EXPECT_FALSE(grid.NearAny(seen.back()));
    }
}

// Any threshold, small or too large for 16-bit places, with points on both sides of block
// borders and of their aprons' edges, crowded, piled at the ends of the 32-bit range and
// scattered far enough that the index of blocks grows many times: the grid answers as the scan,
// also after it has been moved.
TEST(HouseNumber, GridAnswersAsTheScanForAnyThreshold) {
    std::mt19937_64 random(31);
    for (const int32_t threshold : {1, 2, 7, 24, 255, 256, 300, 1000, 70000, INT32_MAX}) {
        for (const int32_t origin : {0, INT32_MIN, INT32_MAX}) {
            SCOPED_TRACE(std::to_string(threshold) + " " + std::to_string(origin));
            const int64_t t = threshold;
            TPointGrid grid(threshold);
            LN_PtArray_ list;
            int32_t count = 0;
            std::vector<TMapPoint> seen;
            TMapPoint walker{origin, origin};
            int nearAnswers = 0;
            for (int step = 0; step < 3000; ++step) {
                if (random() % 64 == 0) {
                    const auto far = [&] { return int64_t(random() % (1u << 24)) - (1 << 23); };
                    walker = Moved({origin, origin}, far() * t, far() * t);
                }
                // Up to 5 cells away on each axis, at a cell's edges or anywhere inside it.
                const auto place = [&](int32_t from) {
                    const int64_t cellStart = from - ((int64_t(from) % t) + t) % t;
                    const int64_t edges[] = {0, 1, t - 1, int64_t(random() % uint64_t(t))};
                    return cellStart - from + (int64_t(random() % 11) - 5) * t +
                           edges[random() % 4];
                };
                const TMapPoint p = Moved(walker, place(walker.X), place(walker.Y));
                seen.push_back(p);
                const bool near = NearAny(list, count, p, threshold);
                ASSERT_EQ(grid.NearAny(p), near) << step;
                nearAnswers += near;
                // As the thinning adds, and now and then a second point to a cell.
                if (!near || random() % 8 == 0) {
                    AppendPoint(list, count, p);
                    grid.Add(p);
                }
                if (random() % 4 == 0)
                    walker = p;
            }
            EXPECT_GT(nearAnswers, 300);
            if (threshold < INT32_MAX) { // else nearly every point is near the first
                EXPECT_LT(nearAnswers, 2700);
            }
            const TPointGrid moved = std::move(grid);
            EXPECT_EQ(moved.Count(), count);
            for (size_t i = seen.size() - 200; i < seen.size(); ++i)
                ASSERT_EQ(moved.NearAny(seen[i]), NearAny(list, count, seen[i], threshold)) << i;
        }
    }
}

// The sample map's house numbers, checked by hand: 12 opens a cluster, 12a lies 46 units
// from it (kind 52), 14 lies 5 units from 12a (dropped), 7/2 opens a cluster 461 units
// away, 9 lies 23 units from 7/2 (dropped), the unlabelled one opens a cluster unwritten,
// the 7-byte label is given up, and 21 takes its point from its second "Data" line.
TEST(HouseNumber, SampleMapHouseNumbers) {
    TFileCompileState state;
    state.CodePage = TCodePage::FromNumber(1252, "en_US.UTF-8");
    TMemoryStream buffer;
    std::vector<std::string> reported;
    ASSERT_TRUE(CompileMpFile(
        QUARN_EXAMPLES "/sample.mp", 0, buffer,
        [&](std::string_view t) { reported.emplace_back(t); }, {}, {}, state));
    std::vector<uint8_t> numbers;
    const TMapWalk walk = WalkCompiledMap(buffer.Bytes(), [&](const TRecordView& record) {
        if (record.Kind() == rkNumber || record.Kind() == rkNumberNear)
            numbers.insert(numbers.end(), buffer.Bytes().begin() + int64_t(record.Offset()),
                           buffer.Bytes().begin() + int64_t(record.Offset() + record.Size()));
    });
    EXPECT_TRUE(walk.WellFormed);
    EXPECT_EQ(numbers, Hex("01 00 33 02 29 62 08 01 FB FF 87 01 31 32 00 00 "
                           "01 00 34 03 57 62 08 01 29 00 88 01 31 32 41 00 "
                           "01 00 33 03 F6 63 08 01 C8 01 88 01 37 2F 32 00 "
                           "01 00 33 02 48 68 08 01 48 06 88 01 32 31 00 00"));
    EXPECT_EQ(state.Stats.Numbered, 4);
    EXPECT_EQ(state.HeadCount, 4);
    EXPECT_EQ(state.KeptCount, 5);
    EXPECT_NE(
        std::find(reported.begin(), reported.end(), "ERROR : 'X37' is not a valid integer value"),
        reported.end());
}

// quarnc upper-cases labels in the code page it is given, with the locale's case rules,
// and shows the input quoted in "ERROR : " lines decoded from that code page.
TEST(HouseNumber, CommandLineCodePage) {
    TTempDir dir;
    const std::string map = dir.File("cyr.mp");
    const std::string out = dir.File("cyr.lmp");
    test::WriteFile(map, House({0, 0}, "Label=5\xE0i") +
                             "[POI]\nType=0x3300\nLabel=1\nData0=(\xC0,1)\n[END]\n");
    struct TCase {
        const char* options;
        const char* record;
    };
    const TCase cases[] = {
        // 1251: а (E0) becomes А (C0).
        {"LC_ALL=ru_RU.UTF-8 \"" QUARNC_PATH "\" compile --codepage 1251",
         "01 00 33 03 00 00 00 00 00 00 00 00 35 C0 49 00"},
        // 1254 with Turkish rules: i becomes İ (DD); à (E0) becomes À (C0).
        {"LC_ALL=tr_TR.UTF-8 \"" QUARNC_PATH "\" compile --codepage 1254",
         "01 00 33 03 00 00 00 00 00 00 00 00 35 C0 DD 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::string stdoutText;
        ASSERT_EQ(test::RunCommand(std::string(c.options) + " -o \"" + out + "\" \"" + map + "\"",
                                   stdoutText),
                  0);
        const auto bytes = test::ReadBytes(out);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + BoundsHeaderSize, bytes.end()),
                  Hex(c.record));
    }
    std::string stdoutText;
    ASSERT_EQ(test::RunCommand("\"" QUARNC_PATH "\" compile --codepage 1251 -o \"" + out + "\" \"" +
                                   map + "\"",
                               stdoutText),
              0);
    EXPECT_NE(stdoutText.find("ERROR : '\xD0\x90' is not a valid integer value"), std::string::npos)
        << stdoutText;
}
