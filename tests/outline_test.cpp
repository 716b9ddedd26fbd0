// Building and town-area outlines: ring lines, joining the rings, trimming, records.
#include "compiler/core/BridgeRings.h"
#include "compiler/core/Outline.h"
#include "compiler/polish/CompileMpFile.h"
#include "compiler/polish/Coordinates.h"

#include "TestFiles.h"
#include "compiler/polish/Errors.h"
#include "compiler/polish/OutlineSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quarn;
using quarn::test::TTempDir;

// Counts the allocations of the whole binary, for the test that a repeated section
// allocates nothing.
namespace {
// Atomic because operator new may run on several threads. The constant initial value is in place
// before dynamic initialisation starts, so allocations made before main are counted correctly.
// Only the difference between two readings is meaningful.
std::atomic<uint64_t> gAllocations{0};
}

// GCC takes free() of what this new returned for a mismatch once both are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    // The library's default array form of new calls this one, so array allocations are counted
    // too.
    ++gAllocations;
    // malloc(0) may return null, which would look like a failure here, while new must return a
    // usable pointer even for size 0. Hence at least one byte is requested.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    // This form of new must not return null; callers rely on the exception.
    throw std::bad_alloc();
}
// Replacing new means replacing delete as well: the memory came from malloc and has to go back
// through free. Deleting null stays harmless, as free ignores it.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call this sized form instead of the one above, so it has to release in the same
// way; free has no use for the size.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using TPoints = std::vector<TMapPoint>;

// A number text of seven decimals that converts to exactly `units`: the nearest one
// usually does; near a half the conversion's own rounding may want a neighbour.
std::string Degrees(int32_t units) {
    // Division truncates toward zero, so half the divisor is added away from zero to round. For 1
    // unit: (10000000 + 230400) / 460800 gives 22, the text "0.0000022", which is 1.01 units and
    // reads back as 1. The product needs 64 bits.
    const int64_t nearest = (int64_t(units) * 10000000 + (units < 0 ? -230400 : 230400)) / 460800;
    // Candidates move outward from the nearest value, up to 39 steps either way, so the closest
    // text that works is the one returned.
    for (int64_t step = 0; step < 40; ++step) {
        for (const int64_t t : {nearest + step, nearest - step}) {
            // Sign and magnitude are written apart, because a value such as -22 has whole degrees
            // of 0 and would lose its minus sign otherwise.
            const int64_t a = std::llabs(t);
            std::string digits = std::to_string(a % 10000000);
            // The decimals are padded to seven digits: 22 becomes "0000022". Without the zeros it
            // would read as 0.22 degrees.
            std::string text = (t < 0 ? "-" : "") + std::to_string(a / 10000000) + "." +
                               std::string(7 - digits.size(), '0') + digits;
            // The converter under use has the last word: a text is returned only if it reads back
            // as exactly the wanted units.
            if (DegreesToMapUnits(text) == units)
                return text;
        }
    }
    // Throwing fails the test at once, rather than letting it go on with a coordinate that is
    // slightly off.
    throw std::runtime_error("no text for " + std::to_string(units));
}

// A ring line for points in map units: latitude (Y) first in each pair.
std::string RingLine(const TPoints& points, const std::string& key = "Data0") {
    std::string line = key + "=";
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            line += ',';
        line += "(" + Degrees(points[i].Y) + "," + Degrees(points[i].X) + ")";
    }
    return line + "\n";
}

std::string Section(const std::vector<TPoints>& rings, const std::string& type = "0x13") {
    std::string text = "[POLYGON]\nType=" + type + "\n";
    for (const TPoints& ring : rings)
        text += RingLine(ring);
    return text + "[END]\n";
}

// The bytes of an outline record, encoded here on their own.
std::vector<uint8_t> RecordBytes(uint8_t kind, const TPoints& points) {
    // A four-byte header: the point count with its low byte first, the kind, and a zero. Ten
    // points of kind 19 give 0A 00 13 00.
    std::vector<uint8_t> out{uint8_t(points.size()), uint8_t(points.size() >> 8), kind, 0};
    for (const TMapPoint p : points) {
        // X comes before Y, the reverse of the text's order, each as four bytes with the lowest
        // first: 1000 becomes E8 03 00 00. The cast to unsigned gives negative values their two's
        // complement bytes.
        for (const int32_t v : {p.X, p.Y}) {
            for (int shift = 0; shift < 32; shift += 8)
                out.push_back(uint8_t(uint32_t(v) >> shift));
        }
    }
    return out;
}

// Returns a copy, so the result keeps its content when a test later writes over the same stream.
std::vector<uint8_t> Bytes(const TMemoryStream& s) {
    return {s.Bytes().begin(), s.Bytes().end()};
}

// The lines of `text` as the driver would hand them over, and one compile state.
struct TOutlineRun {
    // Members are destroyed in reverse order, so this order matters: the lines go before the
    // reader whose mapping they may point into, the reader before the directory that holds its
    // file, and the state before the buffer it points to.
    TTempDir dir;
    std::unique_ptr<TChunkReader> reader; // the lines may point into its mapping
    TLineList lines;
    TMemoryStream buffer;
    TFileCompileState state;
    std::vector<std::string> reported;

    // The state keeps a pointer to this object's buffer and the callback captures this, so a run
    // must stay where it was constructed. StartFile comes before the first Compile.
    TOutlineRun() {
        state.Buffer = &buffer;
        state.ReportLine = [this](std::string_view text) { reported.emplace_back(text); };
        state.StartFile();
    }

    // Replacing the reader drops the old mapping, so lines taken from it earlier may no longer be
    // read; ReadChunk fills the list again right away.
    void Load(const std::string& text) {
        const std::string path = dir.File("section.mp");
        test::WriteFile(path, text);
        reader = std::make_unique<TChunkReader>(path);
        reader->ReadChunk(lines);
    }

    // Compiles the section whose header is the line at `header`.
    TLineIndex Compile(TLineIndex header = 0, uint8_t kind = rkBuilding) {
        // The body starts one line after the header. The result is the index of the section's
        // [END] line. Nothing is reset between calls, so several sections compiled by one run
        // append to the same buffer and add to the same counters.
        return CompileOutline(lines, lines.PlaceOf(header + 1), kind, state);
    }
};

// Points gather in a pending ring until AcceptRing makes it part of the set; without that call
// after each ring, the points would not be kept apart as rings.
TOutlineRings MakeRings(const std::vector<TPoints>& rings) {
    TOutlineRings out;
    out.Clear();
    for (const TPoints& ring : rings) {
        for (const TMapPoint p : ring)
            out.AddPoint(p);
        out.AcceptRing();
    }
    return out;
}

// Joining works in place and leaves the outline in ring 0. One ring remains whether the others
// were joined or left out as too far, so callers must compare points to tell these apart. The
// points are copied out because the storage is local.
TPoints Joined(const std::vector<TPoints>& rings, TBridgeSearch search) {
    TOutlineRings storage = MakeRings(rings);
    BridgeRings(storage, search);
    EXPECT_EQ(storage.RingCount, 1);
    const auto outline = storage.Ring(0);
    return {outline.begin(), outline.end()};
}

// Corners of a square of side 10, in ring order. Several tests place small rings inside it,
// nearest to A.
const TMapPoint A{10, 10}, B{10, 20}, C{20, 20}, D{20, 10};

} // namespace

// In these cases points leave the end while the last equals the first or its predecessor, and two
// are always kept. {A, B, C, C, A} loses the closing A, then one C, leaving 3. Repeats elsewhere
// stay: {A, A, B, C, A, A} keeps its leading pair and ends at 4.
TEST(TrimOutline, DropsTheClosingPointThenRepeatsAtTheEnd) {
    struct TCase {
        TPoints points;
        size_t count;
    };
    const TCase cases[] = {
        {{A, B, C, D}, 4},
        {{A, B, C, D, A}, 4},
        {{A, B, C, C, A}, 3},
        {{A, B, B, A}, 2},
        {{A, B}, 2},
        {{A, A, A, A}, 2},
        {{A, A, B, C, A, A}, 4},
        {{A, B, C, D, D}, 4},
        {{A}, 1},
        {{}, 0},
        {{A, B, C, A, C}, 5},
        {{A, B, B, C, C, C}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.points.size()) + " points, count " +
                     std::to_string(c.count));
        EXPECT_EQ(TrimOutline(c.points), c.count);
    }
}

TEST(CompileOutline, OneRingIsOneRecordAfterTrimming) {
    struct TCase {
        TPoints ring;
        TPoints written; // empty: no record
    };
    const TCase cases[] = {
        {{A, B, C, D}, {A, B, C, D}}, {{A, B, C, D, A}, {A, B, C, D}},
        {{A, B, C, C, A}, {A, B, C}}, {{A, A, B, C, A, A}, {A, A, B, C}},
        {{A, B, B, A}, {}},           {{A, B}, {}},
        {{A, A, A, A}, {}},
    };
    for (const uint8_t kind : {uint8_t(rkBuilding), uint8_t(rkTownArea)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.ring.size()) + " points, kind " +
                         std::to_string(kind));
            TOutlineRun run;
            run.Load(Section({c.ring}));
            // Header 0, type 1, ring 2: the call returns 3, the index of [END], whether or not a
            // record was written.
            EXPECT_EQ(run.Compile(0, kind), 3);
            // RecordBytes would give a four-byte header even for no points, so the case without a
            // record is spelt as an empty vector.
            const auto expected =
                c.written.empty() ? std::vector<uint8_t>{} : RecordBytes(kind, c.written);
            EXPECT_EQ(Bytes(run.buffer), expected);
            // Counted before trimming, written only from 3 points on.
            EXPECT_EQ(run.state.Stats.Buildings, kind == rkBuilding ? 1 : 0);
            EXPECT_EQ(run.state.Stats.TownAreas, kind == rkTownArea ? 1 : 0);
            EXPECT_EQ(run.state.Stats.Records, c.written.empty() ? 0 : 1);
            EXPECT_TRUE(run.reported.empty());
        }
    }
}

// Each join walks the whole ring from its nearest vertex back to that vertex, then repeats the
// outline's vertex, which adds two points. In the first case (1000,1000) and (800,800) are
// nearest, 200 + 200 apart, and 4 + 4 + 2 gives 10 points.
TEST(CompileOutline, WorkedExamplesByteForByte) {
    struct TCase {
        const char* name;
        std::vector<TPoints> rings;
        TPoints written;
    };
    // The four matching corners are all 30 + 30 apart. The expected outline joins at vertex 0 of
    // both rings, so the first pair wins a tie.
    const TPoints square = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    const TPoints hole = {{30, 30}, {70, 30}, {70, 70}, {30, 70}};
    // Closing points are not removed before joining. In the third case the hole's own closing
    // point stays, giving {30, 30} twice in a row, and only the outer ring's is trimmed at the
    // end: 5 + 5 + 2 - 1 = 11. In the last case the second hole attaches to (600,600), a vertex
    // that came from the first hole, 40 away.
    const TCase cases[] = {
        {"square with a hole",
         {{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}},
          {{600, 600}, {800, 600}, {800, 800}, {600, 800}}},
         {{0, 0},
          {0, 1000},
          {1000, 1000},
          {800, 800},
          {600, 800},
          {600, 600},
          {800, 600},
          {800, 800},
          {1000, 1000},
          {1000, 0}}},
        {"centred hole, four ties",
         {square, hole},
         {{0, 0},
          {30, 30},
          {70, 30},
          {70, 70},
          {30, 70},
          {30, 30},
          {0, 0},
          {0, 100},
          {100, 100},
          {100, 0}}},
        {"the same rings closed explicitly",
         {{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}},
          {{30, 30}, {70, 30}, {70, 70}, {30, 70}, {30, 30}}},
         {{0, 0},
          {30, 30},
          {70, 30},
          {70, 70},
          {30, 70},
          {30, 30},
          {30, 30},
          {0, 0},
          {0, 100},
          {100, 100},
          {100, 0}}},
        {"second hole joined to the first",
         {{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}},
          {{400, 400}, {600, 400}, {600, 600}, {400, 600}},
          {{620, 620}, {700, 620}, {700, 700}, {620, 700}}},
         {{0, 0},
          {400, 400},
          {600, 400},
          {600, 600},
          {620, 620},
          {700, 620},
          {700, 700},
          {620, 700},
          {620, 620},
          {600, 600},
          {400, 600},
          {400, 400},
          {0, 0},
          {0, 1000},
          {1000, 1000},
          {1000, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOutlineRun run;
        run.Load(Section(c.rings));
        run.Compile();
        EXPECT_EQ(Bytes(run.buffer), RecordBytes(rkBuilding, c.written));
        EXPECT_EQ(run.state.Stats.Buildings, 1);
        EXPECT_EQ(run.state.Stats.Records, 1);
    }
    // The first one spelt out: Count 10, kind 19, no label, then X and Y of each point.
    TOutlineRun run;
    run.Load(Section(cases[0].rings));
    run.Compile();
    // These bytes are literal and do not pass through RecordBytes, so a mistake in that helper
    // cannot hide here. 1000 is 03E8, 800 is 0320 and 600 is 0258 in hexadecimal.
    EXPECT_EQ(Bytes(run.buffer), test::Hex("0A 00 13 00"
                                           " 00 00 00 00 00 00 00 00  00 00 00 00 E8 03 00 00"
                                           " E8 03 00 00 E8 03 00 00  20 03 00 00 20 03 00 00"
                                           " 58 02 00 00 20 03 00 00  58 02 00 00 58 02 00 00"
                                           " 20 03 00 00 58 02 00 00  20 03 00 00 20 03 00 00"
                                           " E8 03 00 00 E8 03 00 00  E8 03 00 00 00 00 00 00"));
}

// The key must begin the line and match in case; the digit after it does not matter, so Data1 and
// Data3 both give rings. The inner ring joins at A, as (12,12) is only 2 + 2 away.
TEST(CompileOutline, EveryBodyLineStartingWithDataIsARing) {
    TOutlineRun run;
    run.Load("[POLYGON]\n" + RingLine({A, B, C}, "Data1") + "Type=0x4A\nType=0x13\n" +
             "data0=(bad)\nDATA0=(bad)\n Data0=(bad)\n" +
             RingLine({{12, 12}, {13, 13}, {14, 12}}, "Data3") + "[END]\n");
    EXPECT_EQ(run.Compile(), 8);
    // Both rings are there, the one above the type lines first; the other lines are not
    // ring lines, so they are not parsed and report nothing.
    EXPECT_EQ(Bytes(run.buffer),
              RecordBytes(rkBuilding, {A, {12, 12}, {13, 13}, {14, 12}, {12, 12}, A, B, C}));
    EXPECT_TRUE(run.reported.empty());
}

TEST(CompileOutline, RingLineThatFailsLeavesNoRing) {
    // This point lies well outside the square, so any effect it has on the bounds is easy to see.
    const TMapPoint far{5000, 6000};
    TOutlineRun run;
    run.Load("[POLYGON]\nType=0x13\n" + RingLine({A, B, C, D}) + "Data0=(" + Degrees(far.Y) + "," +
             Degrees(far.X) + "),(0.001,4x)\n" + RingLine({{13, 13}, {15, 15}, {13, 15}}) +
             "[END]\n");
    EXPECT_EQ(run.Compile(), 5);
    // The message quotes the offending text in upper case, so 4x is reported as 4X.
    EXPECT_EQ(run.reported, std::vector<std::string>{"ERROR : '4X' is not a valid integer value"});
    // The next ring line took the failed line's slot.
    EXPECT_EQ(Bytes(run.buffer),
              RecordBytes(rkBuilding, {A, {13, 13}, {15, 15}, {13, 15}, {13, 13}, A, B, C, D}));
    // The point converted before the failure still widened the bounds.
    EXPECT_EQ(run.state.Bounds, (TMapBounds{10, 6000, 5000, 10}));
    EXPECT_EQ(run.state.Stats.Buildings, 1);
}

// No ring line at all, a ring that does not parse, and an empty value. The section is then not
// even counted, unlike one whose ring parses but trims to two points.
TEST(CompileOutline, SectionWithoutRingChangesNothing) {
    const std::string sections[] = {
        "[POLYGON]\nType=0x13\nLabel=x\n[END]\n",
        "[POLYGON]\nType=0x13\nData0=(55.7x,37.6)\n[END]\n",
        "[POLYGON]\nType=0x13\nData0=\n[END]\n",
    };
    for (const auto& text : sections) {
        SCOPED_TRACE(text);
        TOutlineRun run;
        run.Load(text);
        EXPECT_EQ(run.Compile(), 3);
        EXPECT_EQ(run.buffer.Size(), 0u);
        EXPECT_EQ(run.state.Stats.Buildings, 0);
        EXPECT_EQ(run.state.Stats.Records, 0);
        // A ring line without usable points is reported once, an empty value included; a section
        // with no ring line reports nothing.
        EXPECT_EQ(run.reported.size(), text.find("Data0") == std::string::npos ? 0u : 1u);
    }
}

// The ring itself is valid, yet nothing reaches the buffer: running off the end of the lines
// throws before a record is written.
TEST(CompileOutline, SectionWithoutEndFails) {
    TOutlineRun run;
    run.Load("[POLYGON]\nType=0x13\n" + RingLine({A, B, C}));
    EXPECT_THROW(run.Compile(), TLineIndexError);
    EXPECT_EQ(run.buffer.Size(), 0u);
}

TEST(CompileOutline, RingLinesPastTheSixtyFourthAreNotParsed) {
    std::vector<TPoints> rings;
    for (int32_t k = 0; k < MaxRings; ++k)
        rings.push_back({{100 * k, 0}, {100 * k, 10}, {100 * k + 10, 10}});
    // "[END]\n" is six characters long, so inserting that far from the end places the extra lines
    // just inside the section.
    std::string text = Section(rings);
    // A far ring and a malformed one after the 64th: neither widens nor reports.
    text.insert(text.size() - 6, RingLine({{900000, 900000}, {900000, 900010}, {900010, 900000}}) +
                                     "Data0=(1x,2)\n");
    TOutlineRun run;
    run.Load(text);
    // Header, type, 64 rings and the two extra lines occupy 0 to 67, so the skipped lines are
    // still passed over on the way to [END].
    EXPECT_EQ(run.Compile(), 68);
    EXPECT_TRUE(run.reported.empty());
    EXPECT_EQ(run.state.Bounds, (TMapBounds{0, 10, 6310, 0}));
    const auto bytes = Bytes(run.buffer);
    ASSERT_GE(bytes.size(), 4u);
    // Each of the 63 joins adds two points to the 64 rings of three, giving 192 + 126 = 318. The
    // count is read low byte first.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 64 * 3 + 63 * 2);
    EXPECT_EQ(bytes.size(), 4u + 8u * (64 * 3 + 63 * 2));
}

TEST(CompileOutline, RingsFartherThanTheDistanceLimitAreLeftOut) {
    // 4660 degrees either side: every distance passes 2^32 and must not wrap.
    const int32_t west = DegreesToMapUnits("-4660"), east = DegreesToMapUnits("4660");
    const TPoints outer = {{west, 0}, {west, 1000}, {west + 1000, 0}};
    TOutlineRun run;
    // 4660 times 460800 is 2147328000, which still fits int32_t, so both rings convert. The
    // distance between them is about twice that and does not fit.
    run.Load(Section({outer, {{east, 0}, {east, 1000}, {east - 1000, 0}}}));
    run.Compile();
    EXPECT_EQ(Bytes(run.buffer), RecordBytes(rkBuilding, outer));
    // The bounds still hold the ring that was left out.
    EXPECT_EQ(run.state.Bounds.Right, east);
}

TEST(CompileOutline, OutlinesBeyondThe36864PointsOfFixedSlots) {
    // Distinct points on a 256-wide grid.
    const auto ring = [](size_t count, int32_t y0) {
        // Rows of 256 points: index 300 becomes X 44, Y y0 + 1. With no point repeated, trimming
        // removes nothing and the counts stay exact. Starting the second ring at Y 1000 keeps it
        // clear of the first, whose 30000 points end at row 117.
        TPoints points;
        for (size_t i = 0; i < count; ++i)
            points.push_back({int32_t(i % 256), y0 + int32_t(i / 256)});
        return points;
    };
    struct TCase {
        const char* name;
        std::vector<TPoints> rings;
        size_t written; // 0: reported instead
        size_t reported;
    };
    TPoints closedLong = ring(65530, 0);
    closedLong.insert(closedLong.end(), 100, closedLong[0]);
    // Joining two rings adds two points, so 20000 + 20000 gives 40002, and 30000 + 35534 gives
    // 65536, one more than the 16-bit count can hold. The limit applies to the outline after
    // joining and trimming, not to the points read.
    const TCase cases[] = {
        {"joined outline of 40002 points", {ring(20000, 0), ring(20000, 1000)}, 40002, 0},
        {"65535 points: the widest Count", {ring(65535, 0)}, 65535, 0},
        {"65536 points", {ring(65536, 0)}, 0, 65536},
        {"65536 points after joining", {ring(30000, 0), ring(35534, 1000)}, 0, 65536},
        {"trimmed below the limit", {closedLong}, 65530, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOutlineRun run;
        // Lines above the section, so the header stands at line 3 of the file.
        run.Load("; a map\n\n" + Section(c.rings));
        run.Compile(2);
        // The section counts as a building even when its outline is too long to be written.
        EXPECT_EQ(run.state.Stats.Buildings, 1);
        if (c.written) {
            EXPECT_TRUE(run.reported.empty());
            const auto bytes = Bytes(run.buffer);
            ASSERT_EQ(bytes.size(), 4 + 8 * c.written);
            EXPECT_EQ(size_t(bytes[0] | bytes[1] << 8), c.written);
            EXPECT_EQ(run.state.Stats.Records, 1);
        } else {
            // An outline that is too long leaves no partial record or header behind.
            EXPECT_EQ(run.buffer.Size(), 0u);
            EXPECT_EQ(run.state.Stats.Records, 0);
            EXPECT_EQ(run.reported, std::vector<std::string>{
                                        "ERROR : the outline of [POLYGON] at line 3 has " +
                                        std::to_string(c.reported) +
                                        " points, more than a record holds (65535); not written"});
        }
    }
}

// The second section has one good ring and one that fails, after a section with three. A ring,
// point or kind left over from the first would change its record. The counters do carry on, since
// both belong to one file.
TEST(CompileOutline, NothingOfOneSectionReachesTheNext) {
    TOutlineRun run;
    run.Load(
        Section({{A, B, C, D}, {{12, 12}, {13, 13}, {14, 12}}, {{15, 15}, {16, 16}, {17, 15}}}) +
        "[POLYGON]\nType=0x01\n" + RingLine({D, C, B}) + "Data0=(1x,2)\n[END]\n");
    EXPECT_EQ(run.Compile(0), 5);
    const size_t first = run.buffer.Size();
    EXPECT_EQ(run.Compile(6, rkTownArea), 10);
    const auto bytes = Bytes(run.buffer);
    // The second record starts where the buffer ended after the first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + ptrdiff_t(first), bytes.end()),
              RecordBytes(rkTownArea, {D, C, B}));
    EXPECT_EQ(run.state.Stats.Buildings, 1);
    EXPECT_EQ(run.state.Stats.TownAreas, 1);
    EXPECT_EQ(run.state.Stats.Records, 2);
}

TEST(CompileOutline, RepeatedSectionAllocatesNothing) {
    // Large enough for the spatial search: 10 rings of 200 points in a row.
    std::vector<TPoints> rings;
    for (int32_t k = 0; k < 10; ++k) {
        TPoints ring;
        for (int32_t i = 0; i < 200; ++i)
            ring.push_back({k * 1000 + i, (i * 7) % 13});
        rings.push_back(ring);
    }
    TOutlineRun run;
    run.Load(Section(rings) + Section({{A, B, C}, {D}}));
    run.Compile(0);
    run.Compile(12);
    const auto first = Bytes(run.buffer);
    // The same sections again, written over the same bytes of the buffer.
    run.buffer.SetPosition(0);
    // Read only after Bytes has made its copy, because that copy allocates too. By now the earlier
    // calls have grown the working storage and the buffer, and the rewind lets the same bytes be
    // written again without growth.
    const uint64_t before = gAllocations;
    run.Compile(0);
    run.Compile(12);
    // Checked before Bytes is called again, which would add to the count.
    EXPECT_EQ(gAllocations - before, 0u);
    EXPECT_EQ(Bytes(run.buffer), first);
}

// The distance is the X difference plus the Y difference and must stay below 2147483647:
// 2147483646 joins, one more does not, nor does 1 + 2147483646. In the last case 2147483647 +
// 1073741824 would turn negative in 32 bits and look very near, so the sum needs a wider type.
TEST(BridgeRings, DistanceLimitIsStrictAndNeverWraps) {
    struct TCase {
        TMapPoint ring0, ring1;
        bool joined;
    };
    const TCase cases[] = {
        {{INT32_MIN, 0}, {INT32_MIN + 2147483646, 0}, true},
        {{INT32_MIN, 0}, {INT32_MIN + 2147483647, 0}, false},
        {{0, INT32_MIN}, {1, INT32_MIN + 2147483646}, false},
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, false},
        {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, false},
        {{-1073741824, -1073741824}, {1073741823, 0}, false},
    };
    for (const auto search : {TBridgeSearch::Exhaustive, TBridgeSearch::Spatial}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.ring1.X) + "," +
                         testing::PrintToString(c.ring1.Y));
            const TPoints joined = Joined({{c.ring0}, {c.ring1}}, search);
            // Two single points join into four: the ring's point, the other point, that point
            // again as the end of its walk, and the return. Joined does not trim, so the repeats
            // remain.
            const TPoints expected =
                c.joined ? TPoints{c.ring0, c.ring1, c.ring1, c.ring0} : TPoints{c.ring0};
            EXPECT_EQ(joined, expected);
        }
    }
}

// The faster search must pick the same pair as the full scan, also among equally near ones,
// because the choice decides the order of points in the record. Whole outlines are compared, not
// just distances.
TEST(BridgeRings, SpatialSearchJoinsAsTheExhaustiveScan) {
    // A fixed seed makes a failing set come back on the next run. The sets may differ between
    // standard libraries, as the standard leaves the distribution's method open.
    std::mt19937 random(20240611);
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    for (int set = 0; set < 4000; ++set) {
        // Small integer grids make many pairs equally near; some sets spread over the
        // whole 32-bit range, where rings may be left out.
        const int grid = std::array{1, 2, 3, 5, 8, 20, 1000}[size_t(pick(0, 6))];
        const bool extreme = pick(0, 9) == 0;
        // Many small rings, or a few large ones that make the tree deep.
        const bool many = pick(0, 9) == 0;
        const int ringCount = many ? pick(2, MaxRings) : pick(2, 6);
        // Large rings are drawn for about one in five of the sets with few rings, which bounds the
        // cost of the exhaustive scan.
        const int maxPoints = !many && pick(0, 4) == 0 ? 300 : 20;
        std::vector<TPoints> rings(static_cast<size_t>(ringCount));
        for (TPoints& ring : rings) {
            ring.resize(size_t(pick(1, maxPoints)));
            for (TMapPoint& p : ring) {
                // Values inside braces are evaluated from left to right, so X is drawn before Y
                // and the random sequence stays the same from run to run.
                p = extreme ? TMapPoint{std::array{INT32_MIN, -1, 0, INT32_MAX}[size_t(pick(0, 3))],
                                        std::array{INT32_MIN, 0, INT32_MAX}[size_t(pick(0, 2))]}
                            : TMapPoint{pick(0, grid), pick(0, grid)};
            }
        }
        SCOPED_TRACE("set " + std::to_string(set));
        // The exhaustive result serves as the reference for both other modes. The assertions stop
        // at the first difference, and the trace names its set.
        const TPoints expected = Joined(rings, TBridgeSearch::Exhaustive);
        ASSERT_EQ(Joined(rings, TBridgeSearch::Spatial), expected);
        ASSERT_EQ(Joined(rings, TBridgeSearch::Auto), expected);
    }
}

// The first set joins 1200 points and the second only three, so anything Clear or the search
// failed to reset would show up in the small result.
TEST(BridgeRings, StorageIsReusedWithoutLeftovers) {
    // One storage through a large join and then a small one, as from section to section.
    TOutlineRings rings;
    for (const auto& set : {std::vector<TPoints>{TPoints(500, A), TPoints(400, B), TPoints(300, C)},
                            std::vector<TPoints>{{A, B}, {C}}}) {
        rings.Clear();
        for (const TPoints& ring : set) {
            for (const TMapPoint p : ring)
                rings.AddPoint(p);
            rings.AcceptRing();
        }
        BridgeRings(rings, TBridgeSearch::Spatial);
    }
    // C is 10 from B and 20 from A, so it joins at B: A, B, then C twice, then back to B.
    const auto outline = rings.Ring(0);
    EXPECT_EQ(TPoints(outline.begin(), outline.end()), (TPoints{A, B, C, C, B}));
}

TEST(SampleMap, BuildingsAndTownAreas) {
    // Hand-checked: each value is the degrees times 460800, rounded; 55.7531 gives
    // 25691028.48 and stays 25691028. X is the longitude, the second number of a pair.
    const TPoints townAreas[] = {
        {{17326080, 25689600}, {17326080, 25694208}, {17335296, 25694208}, {17335296, 25689600}},
        {{17335296, 25689600}, {17335296, 25694208}, {17339904, 25694208}, {17339904, 25689600}},
        {{17326080, 25684992}, {17326080, 25689600}, {17330688, 25689600}, {17330688, 25684992}},
    };
    // The two-hole building adds up as 5 + 5 + 4 points, plus two for each of the two joins, less
    // the trimmed closing point: 17.
    const TPoints buildings[] = {
        // 0x13
        {{17326541, 25690061}, {17326541, 25690153}, {17326725, 25690153}, {17326725, 25690061}},
        // 0x6C, closed: the closing point dropped
        {{17327002, 25690522}, {17327002, 25690660}, {17327232, 25690660}, {17327232, 25690522}},
        // 0x6D with a hole: corner 2 of each ring, 92 + 46 apart, is the nearest pair
        {{17327462, 25690982},
         {17327462, 25691167},
         {17327739, 25691167},
         {17327647, 25691121},
         {17327647, 25691028},
         {17327555, 25691028},
         {17327555, 25691121},
         {17327647, 25691121},
         {17327739, 25691167},
         {17327739, 25690982}},
        // 0x6E, a triangle
        {{17327923, 25691443}, {17327923, 25691535}, {17328061, 25691535}},
        // 0x4A then 0x6F, two holes: the first joins at vertex 0 of both rings (92 apart,
        // as are corners 1), the second at its vertex 1 to vertex 3 of the outline (46),
        // and the outer ring's closing point is trimmed
        {{17328154, 25691674},
         {17328200, 25691720},
         {17328200, 25691766},
         {17328246, 25691766},
         {17328292, 25691766},
         {17328315, 25691766},
         {17328315, 25691720},
         {17328292, 25691720},
         {17328292, 25691766},
         {17328246, 25691766},
         {17328246, 25691720},
         {17328200, 25691720},
         {17328200, 25691720},
         {17328154, 25691674},
         {17328154, 25691812},
         {17328338, 25691812},
         {17328338, 25691674}},
        // 0x13 ending with a repeated point
        {{17328845, 25692365}, {17328845, 25692457}, {17329029, 25692457}, {17329029, 25692365}},
    };
    // Level 0 keeps just the first town area and level 2 keeps the three; the buildings must come
    // out the same at both.
    for (const int32_t level : {0, 2}) {
        SCOPED_TRACE("city-area level " + std::to_string(level));
        TMemoryStream buffer;
        TFileCompileState state;
        std::vector<std::string> reported;
        ASSERT_TRUE(CompileMpFile(
            std::string(QUARN_EXAMPLES) + "/sample.mp", level, buffer,
            [&](std::string_view t) { reported.emplace_back(t); }, {}, {}, state));
        std::vector<std::vector<uint8_t>> outlines;
        const auto bytes = buffer.Bytes();
        // The walk visits the compiled records in order, and only building and town-area records
        // are copied out, whole with their headers, so that they can be compared with RecordBytes.
        const TMapWalk walk = WalkCompiledMap(bytes, [&](const TRecordView& record) {
            if (record.Kind() == rkBuilding || record.Kind() == rkTownArea)
                outlines.emplace_back(bytes.begin() + ptrdiff_t(record.Offset()),
                                      bytes.begin() + ptrdiff_t(record.Offset() + record.Size()));
        });
        // Checked first, since a walk that broke off could have missed records and would make the
        // comparison below misleading.
        ASSERT_TRUE(walk.WellFormed) << walk.FaultReason;

        std::vector<std::vector<uint8_t>> expected;
        // The town areas are expected ahead of the buildings, because the comparison includes the
        // order of the records.
        for (size_t i = 0; i < (level == 0 ? 1u : 3u); ++i)
            expected.push_back(RecordBytes(rkTownArea, townAreas[i]));
        for (const TPoints& b : buildings)
            expected.push_back(RecordBytes(rkBuilding, b));
        EXPECT_EQ(outlines, expected);
        EXPECT_EQ(state.Stats.TownAreas, level == 0 ? 1 : 3);
        EXPECT_EQ(state.Stats.Buildings, 6); // the building whose only ring fails is not
        // Counts this one message instead of comparing the whole list, so other reports from the
        // sample do not matter here; it must appear exactly once.
        EXPECT_EQ(std::count(reported.begin(), reported.end(),
                             "ERROR : '60X0000' is not a valid integer value"),
                  1);
    }
}
