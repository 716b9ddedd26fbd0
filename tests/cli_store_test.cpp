// quarnc over many inputs into one compiled store, quarnc info, and the progress bar.
#include "TestFiles.h"

#include "cli/CompileCommand.h"
#include "compiler/CompileFile.h"
#include "compiler/InputKind.h"
#include "store/FileIo.h"
#include "store/MapFormat.h"
#include "store/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace quarn;
using namespace quarn::test;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;

// Reads the header from the front of the map, so the map must hold at least BoundsHeaderSize bytes
// (16); the vector's length is not looked at here.
TMapBounds BoundsOf(const TBytes& map) {
    return DecodeBounds(map.data());
}
// Copies what follows the header, which is the records just as they lie in the file. A map of only
// a header gives an empty result; a shorter one would put the start of the range past its end.
TBytes RecordsOf(const TBytes& map) {
    return {map.begin() + BoundsHeaderSize, map.end()};
}

} // namespace

// The end of the file name decides, not any dot in the path: "maps.mp/file" and "a.osm/b" are
// Other because their dots belong to folders. A compression suffix counts only after ".osm", so
// "m.osm.gz" is OSM data while "m.gz" alone is not.
TEST(InputKind, ByExtensionIgnoringCase) {
    const struct {
        const char* path;
        TInputKind kind;
    } cases[] = {
        {"a.mp", TInputKind::PolishMap},    {"dir/A.Mp", TInputKind::PolishMap},
        {"x.LMP", TInputKind::CompiledMap}, {"x.lmp", TInputKind::CompiledMap},
        {"x.mp.txt", TInputKind::Other},    {"maps.mp/file", TInputKind::Other},
        {"noextension", TInputKind::Other}, {"x.lmpx", TInputKind::Other},
        {"m.osm.pbf", TInputKind::OsmData}, {"M.OSM.PBF", TInputKind::OsmData},
        {"m.pbf", TInputKind::OsmData},     {"m.osm", TInputKind::OsmData},
        {"m.Osm.Bz2", TInputKind::OsmData}, {"m.osm.gz", TInputKind::OsmData},
        {"m.opl", TInputKind::OsmData},     {"m.bz2", TInputKind::Other},
        {"m.gz", TInputKind::Other},        {"m.osm.xz", TInputKind::Other},
        {"a.osm/b", TInputKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputKindOf(c.path), c.kind) << c.path;
}

// Checks the two halves of the suffix decision together. The suffix comes back as the path spells
// it (".OSM.GZ"), the format in lower case without the leading dot ("osm.gz"), and the format is
// empty for a name that is not OSM data. "x.tar.gz" yields only ".gz", since ".tar.gz" is no known
// compound suffix.
TEST(InputKind, TheWholeSuffixOfOsmDataDecides) {
    const struct {
        const char* path;
        const char* suffix;
        const char* format;
    } cases[] = {
        {"dir.d/monaco.osm.pbf", ".osm.pbf", "pbf"},
        {"monaco.PBF", ".PBF", "pbf"},
        {"a.b.osm.bz2", ".osm.bz2", "osm.bz2"},
        {"a.OSM.GZ", ".OSM.GZ", "osm.gz"},
        {"x.osm", ".osm", "osm"},
        {"x.opl", ".opl", "opl"},
        {"town.mp", ".mp", ""},
        {"x.tar.gz", ".gz", ""},
        {"dir.d/noextension", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindSuffixOf(c.path), c.suffix) << c.path;
        EXPECT_EQ(OsmFormatOf(c.path), c.format) << c.path;
    }
}

// The texts that name the suffixes come from the same table that decides the kinds: every
// suffix they list is taken as that kind, and the lists agree with each other.
TEST(InputKind, TextsNameTheSuffixesThatDecide) {
    // The order matters as well as the members: the title checked below shows the first entry, or
    // the first and a later one.
    EXPECT_EQ(SuffixListOf(TInputKind::OsmData), ".osm.pbf, .pbf, .osm, .osm.bz2, .osm.gz, .opl");
    EXPECT_EQ(SuffixListOf(TInputKind::PolishMap), ".mp");
    EXPECT_EQ(SuffixListOf(TInputKind::CompiledMap), ".lmp");
    EXPECT_EQ(SuffixListOf(TInputKind::Other), "");
    EXPECT_EQ(DialogPatternsOf(TInputKind::OsmData),
              "*.osm.pbf;*.pbf;*.osm;*.osm.bz2;*.osm.gz;*.opl");
    EXPECT_EQ(DialogTitleOf(TInputKind::OsmData), "(*.osm.pbf)(*.osm)");
    // With the second argument true the title shrinks to the first pattern alone.
    EXPECT_EQ(DialogTitleOf(TInputKind::OsmData, true), "(*.osm.pbf)");
    for (const TInputKind kind :
         {TInputKind::PolishMap, TInputKind::OsmData, TInputKind::CompiledMap}) {
        std::string patterns;
        std::string list = SuffixListOf(kind);
        // Walks the ", " separated list. At the last suffix find() gives npos, which min() turns
        // into the list's length, and adding 2 then ends the loop. For ".osm.pbf, .pbf" (14
        // characters) the suffixes start at 0 and 10, and the next start, 16, is past the end.
        for (size_t from = 0; from < list.size();) {
            const size_t end = std::min(list.find(", ", from), list.size());
            const std::string suffix = list.substr(from, end - from);
            EXPECT_EQ(InputKindOf("name" + suffix), kind) << suffix;
            // Exactly the OSM suffixes must have a format, so a suffix added for OSM data without
            // one fails here.
            EXPECT_EQ(OsmFormatOf("name" + suffix).empty(), kind != TInputKind::OsmData) << suffix;
            // Rebuilds the dialog's pattern list from the text list, for example "*.osm;*.opl", so
            // the two can be compared whole after the loop.
            patterns += (patterns.empty() ? "*" : ";*") + suffix;
            from = end + 2;
        }
        EXPECT_EQ(DialogPatternsOf(kind), patterns);
    }
}

// What the first bytes of a file show, for the kinds that people give by mistake and for
// the cases that must not be mistaken: a real map with a NUL in a label after its header,
// a map whose first block is all comments, a compiled map of no point.
TEST(InputContent, TheFirstBytesTellWhatAFileIs) {
    using namespace std::string_view_literals;
    // Takes a view, so a literal with the sv suffix keeps the NUL bytes inside it. A plain literal
    // ends at its first NUL: the zip case passes five bytes, without its final \x00.
    const auto bytes = [](std::string_view text) { return TBytes(text.begin(), text.end()); };
    // Each ASCII character followed by a zero byte is little-endian UTF-16. It has no byte order
    // mark, so only the pattern of zeros can give it away.
    TBytes utf16;
    for (const char c : std::string_view("[IMG ID]\r\nName=x\r\n"))
        utf16.insert(utf16.end(), {uint8_t(c), 0});
    TMemoryStream compiled; // a compiled map with one house number
    // The record is written first, behind a gap left for the header; the header goes in afterwards
    // at position 0. The same order is used wherever these tests build a map by hand.
    compiled.SetPosition(BoundsHeaderSize);
    const TMapPoint point{MapUnitsNear(37.6), MapUnitsNear(55.75)};
    // The braces give the number of points, the kind and the label's length in bytes; they must
    // agree with the span and the label that follow.
    WriteRecord(compiled, {1, rkNumber, 2}, std::span(&point, 1),
                {reinterpret_cast<const uint8_t*>("12"), 2});
    uint8_t header[BoundsHeaderSize];
    // The bounds go in as left, top, right, bottom. For a single point left equals right and top
    // equals bottom, which is still a map that covers something, unlike EmptyBounds below.
    EncodeBounds({point.X, point.Y, point.X, point.Y}, header);
    compiled.SetPosition(0);
    compiled.Write(header, BoundsHeaderSize);
    TBytes emptyMap(BoundsHeaderSize);
    EncodeBounds(EmptyBounds, emptyMap.data());
    // Real data rather than a handmade header; the case below takes its first 64 bytes, so the
    // example must be at least that long.
    const TBytes pbf = ReadBytes(std::string(QUARN_EXAMPLES) + "/town.osm.pbf");
    // The pairs that lie close together matter most. A NUL makes text Binary only when no section
    // header was seen, so the label with a NUL stays a Polish map. Leading comments and
    // indentation do not hide a section, and a UTF-8 byte order mark does not hide the XML
    // declaration.
    const struct {
        const char* what;
        TBytes head;
        TContentKind kind;
    } cases[] = {
        {"gzip", Hex("1f 8b 08 00 00 00 00 00"), TContentKind::Gzip},
        {"bzip2", bytes("BZh91AY&SY"), TContentKind::Bzip2},
        {"zip", bytes("PK\x03\x04\x14\x00"), TContentKind::Zip},
        {"png", Hex("89 50 4e 47 0d 0a 1a 0a 00 00 00 0d"), TContentKind::Png},
        {"xz", Hex("fd 37 7a 58 5a 00 00 04"), TContentKind::Xz},
        {"zstd", Hex("28 b5 2f fd 04 58"), TContentKind::Zstd},
        {"jpeg", Hex("ff d8 ff e0 00 10 4a 46"), TContentKind::Jpeg},
        {"pdf", bytes("%PDF-1.7\n"), TContentKind::Pdf},
        {"elf", Hex("7f 45 4c 46 02 01 01 00"), TContentKind::Program},
        {"pbf", TBytes(pbf.begin(), pbf.begin() + 64), TContentKind::OsmPbf},
        {"utf-16 with a mark", Hex("ff fe 5b 00 49 00"), TContentKind::Utf16Text},
        {"utf-16 without", utf16, TContentKind::Utf16Text},
        {"compiled map", TBytes(compiled.Bytes().begin(), compiled.Bytes().end()),
         TContentKind::CompiledMap},
        {"compiled map of no point", emptyMap, TContentKind::CompiledMap},
        {"NUL, no section", bytes("; a comment\n\0\1\2"sv), TContentKind::Binary},
        {"NUL in a label", bytes("[IMG ID]\n[END]\n[POI]\nLabel=a\0b\n"sv),
         TContentKind::PolishMap},
        {"sections", bytes("; made by hand\n  [IMG ID]\nName=Town\n[END-IMG ID]\n"),
         TContentKind::PolishMap},
        {"text", bytes("n1 v1 dV c0 t i0 u T x37.6 y55.7\n"), TContentKind::Text},
        {"osm xml", bytes("\xef\xbb\xbf<?xml version='1.0'?>\n<osm version=\"0.6\">"),
         TContentKind::OsmXml},
        {"nothing", {}, TContentKind::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(ContentKindOf(c.head, c.head.size())), int(c.kind)) << c.what;
}

// A compiled map whose records walk is never refused for what its first bytes look like:
// a map whose left bound is 37.62 degrees starts with gzip's signature.
TEST(InputContent, AMapThatWalksIsACompiledMapWhateverItsFirstBytes) {
    TTempDir dir;
    TMemoryStream map;
    map.SetPosition(BoundsHeaderSize);
    // The left bound is the header's first field and is stored low byte first, so 0x01088B1F
    // becomes 1f 8b 08 01, and 1f 8b 08 is how a gzip file begins. At 460800 map units to a degree
    // the value is about 37.62 degrees.
    const TMapPoint point{0x01088B1F, MapUnitsNear(55.75)};
    WriteRecord(map, {1, rkNumber, 1}, std::span(&point, 1), TBytes{'7'});
    uint8_t header[BoundsHeaderSize];
    EncodeBounds({point.X, point.Y, point.X, point.Y}, header);
    map.SetPosition(0);
    map.Write(header, BoundsHeaderSize);
    const TBytes bytes(map.Bytes().begin(), map.Bytes().end());
    // Proves the premise: if these bytes were not taken for gzip, the checks below would pass
    // without testing anything.
    ASSERT_EQ(int(ContentKindOf(bytes, bytes.size())), int(TContentKind::Gzip));
    const std::string path = dir.File("gz-like.lmp");
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
    const TOpenedFile file = OpenToRead(path);
    // The descriptor lets the check read the file itself and not only judge its signature. The
    // expected content comes from the kind, as it would for a name ending in .lmp.
    EXPECT_NO_THROW(CheckContent(path, file.Fd.Get(), bytes.size(),
                                 ExpectedContentOf(TInputKind::CompiledMap)));
    std::string out;
    EXPECT_EQ(QuarncStdout("info " + path, out), 0) << out;
}

// A name's promise against what the bytes show: only a mismatch is refused, in words that
// name both; what the reader itself describes better (a damaged map) or takes (text
// without sections) passes.
TEST(InputContent, OnlyAMismatchIsRefusedNamingBoth) {
    // What was found is given directly, so no file is needed and paths need not exist. Binary is
    // refused for .mp, which must be text, but passes for .osm.pbf and .lmp, whose own readers
    // report damage more exactly.
    const struct {
        const char* path;
        TContentKind found;
        std::string message; // empty: passes
    } cases[] = {
        {"x.mp", TContentKind::Gzip, "x.mp is not a Polish-format map: it looks like a gzip file"},
        {"x.mp", TContentKind::CompiledMap,
         "x.mp is not a Polish-format map: it looks like a compiled map"},
        {"x.mp", TContentKind::Utf16Text,
         "x.mp is not a Polish-format map: it is UTF-16 text; save it in an 8-bit encoding, "
         "the code page of its labels, and compile that"},
        {"x.mp", TContentKind::Text, ""},
        {"x.MP", TContentKind::Binary,
         "x.MP is not a Polish-format map: it looks like a binary file, not text"},
        {"x.osm.pbf", TContentKind::Gzip,
         "x.osm.pbf is not OpenStreetMap PBF data: it looks like a gzip file"},
        {"x.osm.pbf", TContentKind::Binary, ""},
        {"x.osm", TContentKind::OsmPbf,
         "x.osm is not OpenStreetMap XML: it looks like OpenStreetMap PBF data"},
        {"x.osm.gz", TContentKind::Bzip2,
         "x.osm.gz is not OpenStreetMap XML compressed with gzip: it looks like a bzip2 file"},
        {"x.osm.bz2", TContentKind::Bzip2, ""},
        {"x.opl", TContentKind::PolishMap,
         "x.opl is not OpenStreetMap OPL text: it looks like a Polish-format map"},
        {"x.lmp", TContentKind::PolishMap,
         "x.lmp is not a compiled map: it looks like a Polish-format map"},
        {"x.lmp", TContentKind::Binary, ""},
        {"x.lmp", TContentKind::Unknown, ""},
    };
    // The expectation is taken from the path, which tells the OSM formats apart: bzip2 content is
    // right for "x.osm.bz2" and wrong for "x.osm.gz".
    for (const auto& c : cases)
        EXPECT_EQ(ContentMismatchOf(c.path, ExpectedContentOf(c.path), c.found), c.message)
            << c.path;
}

// The merged map of .mp and .lmp inputs: the union of their bounds, then their records in
// the order given; compiled maps are added, records and all.
TEST(QuarncStore, CompilesAndAddsManyInputsIntoOneMap) {
    TTempDir dir;
    // The upper-case extension also checks that the kind ignores case on a real run, and that the
    // report prints the name as given.
    const std::string east = dir.File("East.MP");
    WriteFile(east, EastMap);
    std::string out;
    ASSERT_EQ(Quarnc("compile -o " + dir.File("sample.lmp") + " " + SampleMap, out), 0) << out;
    ASSERT_EQ(Quarnc("compile -o " + dir.File("east.lmp") + " " + east, out), 0) << out;
    const TBytes sample = ReadBytes(dir.File("sample.lmp"));
    const TBytes eastMap = ReadBytes(dir.File("east.lmp"));
    ASSERT_GT(sample.size(), 16u);
    // 88 bytes: the 16-byte header, two outlines of three points (4 bytes of record head + 3 * 8 =
    // 28 each) and one house number, whose head, point and label are padded to 16.
    ASSERT_EQ(eastMap.size(), 16u + 2 * 28 + 16);

    // A compiled map of no records (an empty .mp) adds nothing but the neutral header.
    WriteFile(dir.File("empty.mp"), "");
    ASSERT_EQ(Quarnc("compile -o " + dir.File("empty.lmp") + " " + dir.File("empty.mp"), out), 0)
        << out;

    const std::string merged = dir.File("merged.lmp");
    // Source and compiled inputs are interleaved, and the sample comes in both forms, so order and
    // the mixing of kinds are tested in one run.
    ASSERT_EQ(QuarncStdout("compile -o " + merged + " " + east + " " + dir.File("sample.lmp") +
                               " " + dir.File("empty.lmp") + " " + SampleMap + " " +
                               dir.File("empty.mp"),
                           out),
              0)
        << out;
    // Sizes are whole kilobytes rounded down, so these small maps show 0 kb. A compiled map gets
    // no "Found out" line, and "(.*\n)*" skips lines such as the sample's errors. The elapsed time
    // must stay under ten seconds to match.
    const std::regex report(
        "Import of data from file East\\.MP\nCompilation started\\. Please wait\\.\\.\\.\n"
        "File compilation finished\\. Elapsed time: 0:00:0[0-9]\nSize in memory: 0 kb\n"
        "Found out: town_areas 0, buildings 2, with numbering 1\n\n"
        "Compiled map loaded sample\\.lmp\nSize in memory: 0 kb\n\n"
        "Compiled map loaded empty\\.lmp\nSize in memory: 0 kb\n\n"
        "Import of data from file sample\\.mp\n(.*\n)*"
        "Found out: town_areas 1, buildings 6, with numbering 4\n\n"
        "Import of data from file empty\\.mp\n(.*\n)*There is no Buildings in this map !!!\n");
    EXPECT_TRUE(std::regex_match(out, report)) << out;

    TBytes expected(BoundsHeaderSize);
    EncodeBounds(UnionBounds(BoundsOf(sample), BoundsOf(eastMap)), expected.data());
    // The sample's records are expected twice, once from sample.lmp and once from the source:
    // inputs are joined without removing duplicates. The two empty inputs add no bytes here and
    // leave the bounds as they are.
    for (const TBytes* part : {&eastMap, &sample, &sample}) {
        const TBytes records = RecordsOf(*part);
        expected.insert(expected.end(), records.begin(), records.end());
    }
    EXPECT_EQ(ReadBytes(merged), expected);

    ASSERT_EQ(QuarncStdout("info " + merged, out), 0) << out;
    // Map units are degrees times 460800: 37.6 gives 17326080 and 10 gives 4608000. Left and top
    // come from the sample, right and bottom from the eastern map.
    EXPECT_NE(out.find("bounds (map units): left 17326080, top 25694208, right 46089216, "
                       "bottom 4608000\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("bounds (degrees): left 37.6000000, top 55.7600000, right 100.0200000, "
                       "bottom 10.0000000\n"),
              std::string::npos)
        << out;
    // 2 from the eastern map and 6 from each of the two copies of the sample.
    EXPECT_NE(out.find("  buildings (kind 19): 14\n"), std::string::npos) << out;
    EXPECT_NE(out.find("oddities: none\nwell-formed\n"), std::string::npos) << out;
}

// quarnc moves a file's records to its store chunk by chunk: each arrives once, in order,
// after those of the inputs before, and the header unites all bounds at the end.
TEST(QuarncStore, TheRecordsOfEveryChunkArriveOnce) {
    TTempDir dir;
    std::string map;
    // Each round adds the eastern map, about 2 MB of comment lines that yield no record, and one
    // labelled point, which spreads the records far apart in the file.
    for (int chunk = 0; chunk < 3; ++chunk) {
        map += EastMap;
        for (int i = 0; i < 1000001; ++i)
            map += ";\n";
        // Label and longitude change with the round (20.0, 21.0, 22.0), so none of these three
        // points can be taken for a repeat of another.
        map += "[POI]\nType=0x3300\nLabel=" + std::to_string(chunk) + "\nData0=(" +
               std::to_string(20 + chunk) + ".0,10.0)\n[END]\n";
    }
    const std::string big = dir.File("chunks.mp");
    WriteFile(big, map);
    TMemoryStream buffer;
    TFileCompileState state;
    // Compiles the file alone, in this process, to get the reference bytes for the run of quarnc
    // below.
    ASSERT_TRUE(CompileSourceFile(big, buffer, state, {}));
    // Three labelled points and a single "7a", although the eastern map occurs three times; its
    // buildings are all kept, as the 6 in the report further down shows.
    ASSERT_EQ(state.Stats.Numbered, 4); // the repeated "7a" is thinned out
    const TBytes alone(buffer.Bytes().begin(), buffer.Bytes().end());

    std::string out;
    ASSERT_EQ(Quarnc("compile -o " + dir.File("sample.lmp") + " " + SampleMap, out), 0) << out;
    const TBytes sample = ReadBytes(dir.File("sample.lmp"));
    // The large file comes second, so its records must land behind those already in the store.
    ASSERT_EQ(QuarncStdout("compile -o " + dir.File("out.lmp") + " " + SampleMap + " " + big, out),
              0)
        << out;
    TBytes expected(BoundsHeaderSize);
    EncodeBounds(UnionBounds(BoundsOf(sample), BoundsOf(alone)), expected.data());
    for (const TBytes* part : {&sample, &alone}) {
        const TBytes records = RecordsOf(*part);
        expected.insert(expected.end(), records.begin(), records.end());
    }
    EXPECT_EQ(ReadBytes(dir.File("out.lmp")), expected);
    EXPECT_NE(out.find("Size in memory: " + std::to_string(alone.size() / 1024) +
                       " kb\n"
                       "Found out: town_areas 0, buildings 6, with numbering 4\n"),
              std::string::npos)
        << out;
}

TEST(QuarncStore, FailureWritesNothingAndKeepsAnExistingOutput) {
    TTempDir dir;
    const std::string output = dir.File("out.lmp");
    WriteFile(output, "keep me");
    ::chmod(output.c_str(), 0640);
    const std::string badKind = dir.File("bad.lmp");
    // A zeroed header, then a record of one point with kind 7 and the 8 bytes of that point. Its
    // length is right, so the kind is the only fault. The explicit 4 keeps the NUL bytes that
    // would otherwise end the literal.
    WriteFile(badKind,
              std::string(16, '\0') + std::string("\x01\x00\x07\x00", 4) + std::string(8, '\0'));

    std::string out;
    // A bad compiled map after a good input: named, with the offset and reason.
    EXPECT_EQ(Quarnc("compile -o " + output + " " + SampleMap + " " + badKind, out), 1);
    // Offset 16 is the first record, directly behind the header.
    EXPECT_NE(out.find("quarnc: " + badKind +
                       ": not a well-formed compiled map: unknown record kind 7 at offset 16"),
              std::string::npos)
        << out;
    EXPECT_EQ(Quarnc("compile -o " + output + " " + SampleMap + " " + dir.File("missing.lmp"), out),
              1);
    EXPECT_NE(out.find("cannot open '" + dir.File("missing.lmp") + "'"), std::string::npos) << out;
    // Checked after both failures: the sample before the bad input had compiled, yet neither the
    // content nor the mode of the old output may change.
    EXPECT_EQ(ReadFile(output), "keep me");
    EXPECT_EQ(fs::status(output).permissions(), fs::perms(0640));

    const std::string fresh = dir.File("fresh.lmp");
    EXPECT_EQ(Quarnc("compile -o " + fresh + " " + SampleMap + " " + badKind, out), 1);
    EXPECT_FALSE(fs::exists(fresh));
    // The two entries are out.lmp and bad.lmp; a store left over from a failed run would be a
    // third.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2)
        << "nothing may be left beside the output";
}

// The output is the store itself, named in the output's folder at the end; a store kept
// in TMPDIR and copied (where that folder cannot hold it) must give the same bytes. Either
// way the folders hold nothing more and an existing output keeps its mode.
TEST(QuarncStore, StoreNamedAsTheOutputOrCopiedGivesTheSameMap) {
    TTempDir dir;
    fs::create_directory(dir.File("tmp"));
    fs::create_directory(dir.File("out"));
    // Must outlive the loop, because RunCompile works in this process and reads its environment.
    // Pointing TMPDIR into the test's own folder makes any leftover visible.
    const TScopedEnv tmpdir("TMPDIR", dir.File("tmp").c_str());
    const std::string east = dir.File("east.mp");
    WriteFile(east, EastMap);
    const std::string output = dir.File("out/map.lmp");

    std::vector<TBytes> maps;
    for (const bool beside : {true, false}) {
        // Puts back the old content and mode in each round, so the second cannot pass on what the
        // first left behind.
        WriteFile(output, "the earlier map");
        ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
        TCompileOptions options;
        options.Output = output;
        options.Inputs = {SampleMap, east};
        options.StoreBesideOutput = beside;
        std::ostringstream report;
        RunCompile(options, report);
        maps.push_back(ReadBytes(output));
        EXPECT_EQ(fs::status(output).permissions(), fs::perms(0640)) << beside;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("out")), fs::directory_iterator()),
                  1)
            << beside;
        EXPECT_TRUE(fs::is_empty(dir.File("tmp"))) << beside;
    }
    // Guards the comparison below against two equally short maps: 88 bytes is the eastern map
    // alone, and the sample's records must come on top.
    EXPECT_GT(maps[0].size(), 16u + 2 * 28 + 16);
    EXPECT_EQ(maps[0], maps[1]);
}

TEST(QuarncStore, UsageErrorsRunNothing) {
    TTempDir dir;
    const std::string output = dir.File("out.lmp");
    std::string out;
    // Unknown suffixes, no input at all, and info with none or two files. The files named here are
    // not created, so the arguments alone must decide.
    const std::string cases[] = {
        "compile -o " + output + " " + SampleMap + " notes.txt",
        "compile -o " + output + " " + SampleMap + " noextension",
        "compile -o " + output,
        "info",
        "info a.lmp b.lmp",
    };
    for (const auto& args : cases) {
        // Exit code 2 marks wrong usage; a run that starts and then fails gives 1.
        EXPECT_EQ(Quarnc(args, out), 2) << args << "\n" << out;
        // The good sample stands before the bad name, so a missing import line shows that all
        // inputs are checked before the first is compiled.
        EXPECT_EQ(out.find("Import of data"), std::string::npos) << args;
        EXPECT_FALSE(fs::exists(output)) << args;
    }
}

TEST(QuarncInfo, ReportsOdditiesAndTheFirstFault) {
    TTempDir dir;
    TMemoryStream map;
    map.SetPosition(BoundsHeaderSize);
    // The first two points lie on the corners of the header's bounds written below; the third, at
    // x = 20, is beyond the right bound of 10.
    const TMapPoint p[] = {{0, 0}, {10, 10}, {20, 0}};
    // A record takes 4 bytes, 8 for each point and its label, rounded up to a multiple of 4. These
    // take 20, 12 and 16 bytes, which gives the offsets 16, 36 and 48 and a file of 64 bytes.
    WriteRecord(map, {2, rkBuilding, 0}, {p, 2});                // offset 16: too few points
    WriteRecord(map, {1, rkNumberNear, 0}, {p, 1});              // offset 36: no label
    WriteRecord(map, {1, rkNumber, 1}, {p + 2, 1}, TBytes{'9'}); // offset 48: outside the header
    map.SetPosition(0);
    uint8_t header[BoundsHeaderSize];
    EncodeBounds({0, 10, 10, 0}, header);
    map.Write(header, BoundsHeaderSize);
    const std::string odd = dir.File("odd.lmp");
    WriteFile(odd, std::string(map.Bytes().begin(), map.Bytes().end()));

    std::string out;
    // Oddities are reported but are no fault: the map still counts as well-formed and info exits
    // 0.
    ASSERT_EQ(QuarncStdout("info " + odd, out), 0) << out;
    EXPECT_EQ(
        out,
        "file: " + odd +
            "\nsize: 64 bytes\n"
            "bounds (map units): left 0, top 10, right 10, bottom 0\n"
            "bounds (degrees): left 0.0000000, top 0.0000217, right 0.0000217, bottom 0.0000000\n"
            "records: 3\n"
            "  town areas (kind 1): 0\n  buildings (kind 19): 1\n"
            "  house numbers (kind 51): 1\n  house numbers near a cluster (kind 52): 1\n"
            "points: 4\n"
            "oddities:\n"
            "  1 outlines with fewer than 3 points, the first at offset 16\n"
            "  1 house numbers without a label, the first at offset 36\n"
            "  1 records with points outside the header's bounds, the first at offset 48\n"
            "well-formed\n");
    // The same facts as one JSON document.
    ASSERT_EQ(QuarncStdout("info --json " + odd, out), 0) << out;
    // Compared as text, so key order, indentation and the seven decimals of the degrees are part
    // of what is fixed; 10 / 460800 prints as 0.0000217.
    EXPECT_EQ(out, R"({
  "file": ")" + odd + R"(",
  "size": 64,
  "bounds": {
    "mapUnits": {
      "left": 0,
      "top": 10,
      "right": 10,
      "bottom": 0
    },
    "degrees": {
      "left": 0.0000000,
      "top": 0.0000217,
      "right": 0.0000217,
      "bottom": 0.0000000
    }
  },
  "records": {
    "all": 3,
    "townAreas": 0,
    "buildings": 1,
    "houseNumbers": 1,
    "houseNumbersNear": 1
  },
  "points": 4,
  "oddities": [
    {
      "what": "outlines with fewer than 3 points",
      "count": 1,
      "firstOffset": 16
    },
    {
      "what": "house numbers without a label",
      "count": 1,
      "firstOffset": 36
    },
    {
      "what": "records with points outside the header's bounds",
      "count": 1,
      "firstOffset": 48
    }
  ],
  "wellFormed": true,
  "fault": null
}
)");

    // Cut the last record short: a fault, exit 1, the counts are of the records before it.
    fs::resize_file(odd, 60);
    // At 60 bytes the last record, which starts at 48 and needs 16, has only 12 left. The report
    // still comes out, up to the fault, but the exit code is now 1.
    EXPECT_EQ(QuarncStdout("info " + odd, out), 1) << out;
    const std::regex fault(
        "records: 2\n(.*\n)*not well-formed: record of 16 bytes cut off by the end "
        "of the data \\(12 bytes left\\) at offset 48 ");
    EXPECT_TRUE(std::regex_search(out, fault)) << out;
    EXPECT_EQ(QuarncStdout("info --json " + odd, out), 1) << out;
    // The delimiter j is needed because the text contains a closing parenthesis followed by a
    // quote, which would end a plain raw string.
    const std::string jsonFault = R"j("wellFormed": false,
  "fault": {
    "reason": "record of 16 bytes cut off by the end of the data (12 bytes left)",
    "offset": 48
  }
})j";
    EXPECT_NE(out.find(jsonFault), std::string::npos) << out;

    EXPECT_EQ(Quarnc("info " + dir.File("missing.lmp"), out), 1);
    EXPECT_NE(out.find("cannot open '" + dir.File("missing.lmp") + "'"), std::string::npos) << out;

    // The empty map.
    WriteFile(odd, std::string("\xFF\xFF\xFF\x7F\0\0\0\x80\0\0\0\x80\xFF\xFF\xFF\x7F", 16));
    // The header just written holds the largest 32-bit integer for left and bottom and the
    // smallest for top and right. These inverted bounds contain no point, and info must say so
    // instead of printing them as coordinates.
    ASSERT_EQ(QuarncStdout("info " + odd, out), 0) << out;
    EXPECT_NE(out.find("bounds: empty (covers no point)\nrecords: 0\n"), std::string::npos) << out;
    ASSERT_EQ(QuarncStdout("info --json " + odd, out), 0) << out;
    // JSON gives null here, so a reader of the document never meets the inverted values as if they
    // were real bounds.
    EXPECT_NE(out.find("\"bounds\": null,"), std::string::npos) << out;
}
