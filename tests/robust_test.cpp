// Bad input of every kind, through quarnc as a user runs it: each case fails with a clear
// error that names the file (and the line, where there is one), or compiles with the
// behaviour the format gives it; never a crash or a hang, and a failed run leaves no
// output that could pass for good (an existing one stays as it was).
// Large inputs are made here, as sparse or streamed files, never kept in the repository.
#include "ChildProcess.h"
#include "TestFiles.h"

#include "compiler/polish/CompileMpFile.h"
#include "compiler/polish/Coordinates.h"
#include "compiler/polish/LineReader.h"
#include "store/CompiledStore.h"
#include "store/MapFormat.h"
#include "store/MemoryStream.h"
#include "store/TemporaryFileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace quarn;
using namespace quarn::test;
namespace fs = std::filesystem;

namespace {

const std::string Earlier = "the earlier map";

std::string Fixture(const std::string& name) {
    return std::string(QUARN_TEST_DATA) + "/" + name;
}

struct TRun {
    int Status = -1;
    std::string Out; // the report
    std::string Err;
};

// quarnc with `args`, stopped after five minutes so that a hang fails the test (status
// 124) instead of the whole suite. `prefix` goes before the command in the shell.
TRun Quarnc(const TTempDir& dir, const std::string& args, const std::string& prefix = "") {
    TRun run;
    const std::string errFile = dir.File("stderr.txt");
    run.Status = RunCommand(
        prefix + "timeout 300 " + std::string(QUARNC_PATH) + " " + args + " 2>" + errFile, run.Out);
    run.Err = ReadFile(errFile);
    fs::remove(errFile);
    return run;
}

// "compile" with the code page fixed, so that the report does not depend on the locale.
TRun Compile(const TTempDir& dir, const std::string& inputs, const std::string& prefix = "") {
    return Quarnc(dir,
                  "compile --city-level 2 --codepage 1252 -o " + dir.File("out.lmp") + " " + inputs,
                  prefix);
}

std::vector<std::string> ErrorLines(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("ERROR : "))
            lines.push_back(line);
    return lines;
}

struct TRecord {
    uint8_t Kind;
    std::vector<TMapPoint> Points;
    std::string Label;
};

struct TCompiledMap {
    TMapBounds Bounds;
    std::vector<TRecord> Records;
};

// The records of a compiled map file, which must be well-formed.
TCompiledMap ReadCompiledMap(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    TCompiledMap map{EmptyBounds, {}};
    const TMapWalk walk = WalkCompiledMap(bytes, [&](const TRecordView& view) {
        TRecord record{view.Kind(), {}, std::string(view.Label())};
        for (size_t i = 0; i < view.Count(); ++i)
            record.Points.push_back(view.Point(i));
        map.Records.push_back(std::move(record));
    });
    EXPECT_TRUE(walk.WellFormed) << path << ": " << walk.FaultReason;
    if (bytes.size() >= BoundsHeaderSize)
        map.Bounds = DecodeBounds(bytes.data());
    return map;
}

std::vector<uint8_t> KindsOf(const TCompiledMap& map) {
    std::vector<uint8_t> kinds;
    for (const auto& r : map.Records)
        kinds.push_back(r.Kind);
    return kinds;
}

TMapPoint Point(const char* lat, const char* lon) {
    return {DegreesToMapUnits(lon), DegreesToMapUnits(lat)};
}

// A coordinate line of `n` pairs; latitudes from 55 upward by `step` millionths of a degree.
std::string DataLine(int n, int step) {
    std::string line = "Data0=";
    line.reserve(size_t(n) * 24 + 8);
    char pair[64];
    for (int i = 0; i < n; ++i) {
        const long micro = long(i) * step;
        std::snprintf(pair, sizeof pair, "%s(%ld.%06ld,37.5)", i ? "," : "", 55 + micro / 1000000,
                      micro % 1000000);
        line += pair;
    }
    return line;
}

// Every line of the file at `path`, chunk after chunk, as the driver gets them.
std::vector<std::string> LinesOf(const std::string& path) {
    TChunkReader reader(path);
    TLineList lines;
    std::vector<std::string> all;
    while (reader.ReadChunk(lines))
        for (TLineCursor line(lines, lines.First()); !line.AtEnd(); line.Next())
            all.emplace_back(line.Line());
    return all;
}

} // namespace

// Each fixture of bad text, with what it must do. The section headers must be exact, so a
// byte-order mark, binary bytes or a lone CR in front make an ordinary line of them.
TEST(BadMapFiles, EachFixtureShowsItsBehaviour) {
    struct TCase {
        std::string name;
        std::string failure; // what quarnc says after "quarnc: <path>"; empty: it compiles
        std::vector<std::string> errors; // the report's "ERROR : " lines
        std::vector<uint8_t> kinds;      // the records written
    } cases[] = {
        {"bad-polygon-last-line.mp", ":6: section [POLYGON] has no [END] line", {}, {}},
        {"bad-poi-last-line.mp", ":6: section [POI] has no [END] line", {}, {}},
        // The cut coordinate line fails on its own before the end of the file is missed.
        {"bad-section-cut.mp",
         ":5: section [POI] has no [END] line",
         {"ERROR : '' is not a valid integer value"},
         {}},
        {"bad-binary.mp",
         "",
         {"ERROR : '7\u00e900000' is not a valid integer value"},
         {rkBuilding, rkNumber}},
        {"bad-bom.mp", "", {}, {rkBuilding}},
        {"bad-line-endings.mp", "", {}, {rkBuilding, rkBuilding, rkNumber}},
        {"bad-numbers.mp",
         "",
         {"ERROR : '7X00000' is not a valid integer value",
          "ERROR : '1E-5' is not a valid integer value", "ERROR : '' is not a valid integer value",
          "ERROR : '' is not a valid integer value"},
         {rkBuilding}},
        {"bad-type-lines.mp", "", {}, {}},
        {"bad-coordinate-range.mp",
         "",
         {"ERROR : '4660.4' is beyond the range of map coordinates",
          "ERROR : '99999999999' is not a valid integer value"},
         {rkBuilding}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        WriteFile(dir.File("out.lmp"), Earlier);
        const std::string path = Fixture(c.name);
        const TRun run = Compile(dir, path);
        EXPECT_EQ(ErrorLines(run.Out), c.errors) << run.Out;
        if (!c.failure.empty()) {
            EXPECT_EQ(run.Status, 1);
            EXPECT_EQ(run.Err, "quarnc: " + path + c.failure + "\n");
            EXPECT_EQ(ReadFile(dir.File("out.lmp")), Earlier);
        } else {
            EXPECT_EQ(run.Status, 0) << run.Err;
            EXPECT_EQ(run.Err, "");
            EXPECT_EQ(KindsOf(ReadCompiledMap(dir.File("out.lmp"))), c.kinds);
        }
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"out.lmp"});
    }
}

// What the records of the compiled fixtures hold, where the bytes show the behaviour.
TEST(BadMapFiles, RecordsOfTheCompiledFixtures) {
    TTempDir dir;
    // The section behind the byte-order mark is passed over; the next one is compiled.
    ASSERT_EQ(Compile(dir, Fixture("bad-bom.mp")).Status, 0);
    TCompiledMap map = ReadCompiledMap(dir.File("out.lmp"));
    ASSERT_EQ(map.Records.size(), 1u);
    EXPECT_EQ(map.Records[0].Points[0], Point("56.75", "37.60"));

    // Lone CRs are dropped from a line; CR LF ends one; a section whose lines are joined by
    // lone CRs is one ordinary line; a last line without terminator counts.
    ASSERT_EQ(Compile(dir, Fixture("bad-line-endings.mp")).Status, 0);
    map = ReadCompiledMap(dir.File("out.lmp"));
    ASSERT_EQ(map.Records.size(), 3u);
    EXPECT_EQ(map.Records[1].Points,
              (std::vector<TMapPoint>{Point("56.75", "37.60"), Point("56.76", "37.60"),
                                      Point("56.76", "37.62")}));
    EXPECT_EQ(map.Records[2].Label, "5");
    EXPECT_EQ(map.Records[2].Points[0], Point("55.78", "37.64"));

    // A NUL byte in a label is a byte of the label like any other.
    ASSERT_EQ(Compile(dir, Fixture("bad-binary.mp")).Status, 0);
    map = ReadCompiledMap(dir.File("out.lmp"));
    ASSERT_EQ(map.Records.size(), 2u);
    EXPECT_EQ(map.Records[1].Label, std::string("1\0002", 3));

    // The last coordinate that 32 bits hold, 4660.3 degrees, converts; 4660.4 does not.
    ASSERT_EQ(Compile(dir, Fixture("bad-coordinate-range.mp")).Status, 0);
    map = ReadCompiledMap(dir.File("out.lmp"));
    ASSERT_EQ(map.Records.size(), 1u);
    EXPECT_EQ(map.Records[0].Points[0], (TMapPoint{-2147466240, 2147466240}));
    EXPECT_EQ(map.Bounds.Left, -2147466240);
    EXPECT_EQ(map.Bounds.Top, 2147466240);

    // Type lines that are not hexadecimal select nothing: the map is empty.
    ASSERT_EQ(Compile(dir, Fixture("bad-type-lines.mp")).Status, 0);
    EXPECT_EQ(ReadBytes(dir.File("out.lmp")),
              Hex("FF FF FF 7F 00 00 00 80 00 00 00 80 FF FF FF 7F"));
}

// Compiled maps that do not walk from their header to their end are refused by name,
// before anything is merged, and "quarnc info" shows the fault.
TEST(BadCompiledFiles, AreRefusedWithTheFault) {
    const std::pair<const char*, const char*> cases[] = {
        {"bad-empty.lmp", "shorter than the 16-byte bounds header (0 bytes) at offset 0"},
        {"bad-15-bytes.lmp", "shorter than the 16-byte bounds header (15 bytes) at offset 0"},
        {"bad-cut-record.lmp",
         "record of 28 bytes cut off by the end of the data (16 bytes left) at offset 32"},
        {"bad-unknown-kind.lmp", "unknown record kind 7 at offset 32"},
    };
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        TTempDir dir;
        WriteFile(dir.File("out.lmp"), Earlier);
        const std::string path = Fixture(name);
        const TRun run = Compile(dir, std::string(QUARN_EXAMPLES) + "/sample.mp " + path);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "quarnc: " + path + ": not a well-formed compiled map: " + fault + "\n");
        EXPECT_EQ(ReadFile(dir.File("out.lmp")), Earlier);
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"out.lmp"});

        const TRun info = Quarnc(dir, "info " + path);
        EXPECT_EQ(info.Status, 1);
        EXPECT_NE(info.Out.find("not well-formed: "), std::string::npos) << info.Out;
    }
}

// A directory as input is refused in the same words whatever its name says it holds; a
// FIFO as a compiled map is no regular file. Neither touches the output.
TEST(BadPaths, DirectoriesAndAMissingOutputDirectory) {
    TTempDir dir;
    WriteFile(dir.File("out.lmp"), Earlier);
    fs::create_directory(dir.File("folder.mp"));
    fs::create_directory(dir.File("folder.lmp"));

    TRun run = Compile(dir, dir.File("folder.mp"));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "quarnc: cannot read '" + dir.File("folder.mp") + "': Is a directory\n");
    run = Compile(dir, dir.File("folder.lmp"));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "quarnc: cannot read '" + dir.File("folder.lmp") + "': Is a directory\n");
    EXPECT_EQ(ReadFile(dir.File("out.lmp")), Earlier);
    // A FIFO opens and reads, but a compiled map is checked by its size, which it lacks.
    ASSERT_EQ(::mkfifo(dir.File("fifo.lmp").c_str(), 0600), 0);
    run = Compile(dir, dir.File("fifo.lmp"));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "quarnc: '" + dir.File("fifo.lmp") + "' is not a regular file\n");
    EXPECT_EQ(ReadFile(dir.File("out.lmp")), Earlier);
    fs::remove(dir.File("fifo.lmp"));

    // An output folder that is missing fails before any input is compiled; nothing is
    // left behind.
    const std::string missing = dir.File("none/out.lmp");
    run = Quarnc(dir, "compile -o " + missing + " " + std::string(QUARN_EXAMPLES) + "/sample.mp");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "quarnc: cannot create '" + missing + "': No such file or directory\n");
    // An output that is a directory stays one; it too fails before the work.
    run = Quarnc(dir, "compile -o " + dir.File("folder.lmp") + " " + std::string(QUARN_EXAMPLES) +
                          "/sample.mp");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "quarnc: cannot replace '" + dir.File("folder.lmp") + "': Is a directory\n");
    EXPECT_TRUE(fs::is_directory(dir.File("folder.lmp")));
    EXPECT_EQ(FilesIn(dir.Path()),
              (std::vector<std::string>{"folder.lmp", "folder.mp", "out.lmp"}));
}

// Outputs that are no regular file, for every command that writes: a character device
// (made here) takes the output and stays a device, so that "-o" of a null device checks an
// input; a link to a file not yet made leads to where it is made; a socket is refused
// before any input is read.
TEST(BadPaths, OutputsThatAreNoRegularFile) {
    TTempDir dir;
    const std::string sample = std::string(QUARN_EXAMPLES) + "/sample.mp";
    ASSERT_EQ(Quarnc(dir, "compile -o " + dir.File("sample.lmp") + " " + sample).Status, 0);
    const std::string null = dir.File("null");
    const bool device = MakeNullDevice(null);
    fs::create_directory(dir.File("sub"));
    const std::string socketPath = dir.File("socket.out");
    ASSERT_TRUE(MakeSocketFile(socketPath));
    std::vector<std::string> commands = {
        "compile -o OUT " + sample,
        "export " + dir.File("sample.lmp") + " -o OUT",
    };
#ifdef QUARN_WITH_RENDER
    commands.push_back("render " + dir.File("sample.lmp") + " --size 64 -o OUT");
#endif
    for (const std::string& command : commands) {
        const auto with = [&](const std::string& output) {
            return std::regex_replace(command, std::regex("OUT"), output);
        };
        if (device) {
            const TRun run = Quarnc(dir, with(null));
            EXPECT_EQ(run.Status, 0) << command << ": " << run.Err;
            EXPECT_TRUE(fs::is_character_file(null)) << command;
        }
        const std::string link = dir.File("link.out");
        fs::remove(dir.File("sub/made.out"));
        fs::remove(link);
        ASSERT_EQ(::symlink("sub/made.out", link.c_str()), 0);
        TRun run = Quarnc(dir, with(link));
        EXPECT_EQ(run.Status, 0) << command << ": " << run.Err;
        EXPECT_TRUE(fs::is_symlink(link)) << command;
        EXPECT_TRUE(fs::is_regular_file(dir.File("sub/made.out"))) << command;

        run = Quarnc(dir, with(socketPath));
        EXPECT_EQ(run.Status, 1) << command;
        EXPECT_EQ(run.Out, "") << command << ": the work began";
        EXPECT_EQ(run.Err, "quarnc: cannot write '" + socketPath +
                               "': it is a socket, not a file to write to\n")
            << command;
        EXPECT_TRUE(fs::is_socket(socketPath)) << command;
    }
}

// A source map is never written over: not under its own name, nor another (a hard link,
// "./"); an existing output named as a source is replaced only with --overwrite; an
// existing compiled map given as an input may be the output. Mistakes in any name fail
// before the first input is compiled: the report has no line then.
TEST(BadPaths, SourcesAreNeverOverwrittenAndMistakesFailBeforeTheWork) {
    TTempDir dir;
    const std::string sample = std::string(QUARN_EXAMPLES) + "/sample.mp";
    const std::string source = dir.File("s.mp");
    WriteFile(source, ReadFile(sample));
    ASSERT_EQ(::link(source.c_str(), dir.File("hard.mp").c_str()), 0);
    WriteFile(dir.File("other.mp"), "an earlier map");
    const struct {
        std::string args, error;
    } refused[] = {
        {"-o " + source + " " + source,
         "'" + source + "' is an input of this run: a source map is never written over"},
        {"--overwrite -o " + dir.File("hard.mp") + " " + source,
         "'" + dir.File("hard.mp") +
             "' is an input of this run: a source map is never written over"},
        {"-o " + dir.Path().string() + "/./s.mp " + sample + " " + source,
         "'" + dir.Path().string() +
             "/./s.mp' is an input of this run: a source map is never "
             "written over"},
        {"-o " + dir.File("other.mp") + " " + sample,
         "'" + dir.File("other.mp") +
             "' exists and is named as a source map (.mp): give --overwrite to replace it"},
        {"-o " + dir.File("out.lmp") + " " + sample + " " + dir.File("missing.osm.pbf"),
         "cannot open '" + dir.File("missing.osm.pbf") + "': No such file or directory"},
        {"-o " + dir.File("none/out.lmp") + " " + sample,
         "cannot create '" + dir.File("none/out.lmp") + "': No such file or directory"},
    };
    for (const auto& c : refused) {
        const TRun run = Quarnc(dir, "compile " + c.args);
        EXPECT_EQ(run.Status, 1) << c.args;
        EXPECT_EQ(run.Out, "") << c.args << ": the work began";
        EXPECT_EQ(run.Err, "quarnc: " + c.error + "\n") << c.args;
    }
    // Standard output sent into a source by the shell is that source.
    const TRun appended = Quarnc(dir, "compile -o - " + source + " >>" + source);
    EXPECT_EQ(appended.Status, 1);
    EXPECT_EQ(appended.Err, "quarnc: standard output is an input of this run: a source map is "
                            "never written over\n");
    EXPECT_EQ(ReadFile(source), ReadFile(sample));
    EXPECT_EQ(ReadFile(dir.File("other.mp")), "an earlier map");
    EXPECT_FALSE(fs::exists(dir.File("out.lmp")));

    TRun run = Quarnc(dir, "compile --overwrite -o " + dir.File("other.mp") + " " + sample);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(dir.File("other.mp")).size(), 476u);
    run = Quarnc(dir, "compile -o " + dir.File("other.mp") + " " + dir.File("other.mp"));
    EXPECT_EQ(run.Status, 1) << "a compiled map named .mp is a source by its name";
    ASSERT_EQ(Quarnc(dir, "compile -o " + dir.File("a.lmp") + " " + sample).Status, 0);
    run = Quarnc(dir, "compile -o " + dir.File("a.lmp") + " " + dir.File("a.lmp") + " " + sample);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_GT(ReadBytes(dir.File("a.lmp")).size(), 476u);
}

// Files that are not what their names say fail before any input is compiled, naming what
// they look like; nothing is written. quarnc info, export and render refuse a file that is
// no compiled map in the same words, before a line of output.
TEST(WrongContent, FilesNamedAsAnotherKindFailBeforeTheWork) {
    TTempDir dir;
    const std::string sample = std::string(QUARN_EXAMPLES) + "/sample.mp";
    const std::string pbf = std::string(QUARN_EXAMPLES) + "/town.osm.pbf";
    std::string ignored;
    ASSERT_EQ(RunCommand("gzip -c " + sample + " > " + dir.File("gzip.mp"), ignored), 0);
    ASSERT_EQ(Quarnc(dir, "compile -o " + dir.File("sample.lmp") + " " + sample).Status, 0);
    fs::copy_file(dir.File("gzip.mp"), dir.File("gzip.osm.pbf"));
    fs::copy_file(pbf, dir.File("pbf.mp"));
    fs::copy_file(pbf, dir.File("pbf.osm"));
    fs::copy_file(dir.File("sample.lmp"), dir.File("compiled.mp"));
    fs::copy_file(sample, dir.File("polish.lmp"));
    fs::copy_file(sample, dir.File("polish.opl"));
    const auto png = Hex("89 50 4e 47 0d 0a 1a 0a 00 00 00 0d 49 48 44 52");
    WriteFile(dir.File("picture.mp"), std::string(png.begin(), png.end()));
    WriteFile(dir.File("zip.mp"), std::string("PK\x03\x04\x14\x00\x00\x00", 8));
    WriteFile(dir.File("bzip2.mp"), "BZh91AY&SY\x01\x02");
    std::string utf16 = "\xff\xfe";
    for (const char c : ReadFile(sample))
        utf16 += std::string{c, '\0'};
    WriteFile(dir.File("utf16.mp"), utf16);
    WriteFile(dir.File("binary.mp"), std::string("; no section\n\0\x01\x02\x03", 17));

    const struct {
        std::string file, looksLike;
    } cases[] = {
        {"gzip.mp", "a Polish-format map: it looks like a gzip file"},
        {"bzip2.mp", "a Polish-format map: it looks like a bzip2 file"},
        {"zip.mp", "a Polish-format map: it looks like a zip archive"},
        {"picture.mp", "a Polish-format map: it looks like a PNG picture"},
        {"pbf.mp", "a Polish-format map: it looks like OpenStreetMap PBF data"},
        {"compiled.mp", "a Polish-format map: it looks like a compiled map"},
        {"binary.mp", "a Polish-format map: it looks like a binary file, not text"},
        {"utf16.mp", "a Polish-format map: it is UTF-16 text; save it in an 8-bit encoding, the "
                     "code page of its labels, and compile that"},
        {"gzip.osm.pbf", "OpenStreetMap PBF data: it looks like a gzip file"},
        {"pbf.osm", "OpenStreetMap XML: it looks like OpenStreetMap PBF data"},
        {"polish.opl", "OpenStreetMap OPL text: it looks like a Polish-format map"},
        {"polish.lmp", "a compiled map: it looks like a Polish-format map"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(c.file);
        // After a good input, so that the order of the lines shows that nothing ran.
        const TRun run =
            Quarnc(dir, "compile -o " + dir.File("out.lmp") + " " + sample + " " + path);
        EXPECT_EQ(run.Status, 1) << c.file;
        EXPECT_EQ(run.Out, "") << c.file << ": the work began";
        EXPECT_EQ(run.Err, "quarnc: " + path + " is not " + c.looksLike + "\n");
        EXPECT_FALSE(fs::exists(dir.File("out.lmp"))) << c.file;
    }

    std::vector<std::string> readers = {"info IN", "export IN -o " + dir.File("out.json")};
#ifdef QUARN_WITH_RENDER
    readers.push_back("render IN -o " + dir.File("out.png"));
#endif
    for (const std::string& reader : readers) {
        for (const char* file : {"polish.lmp", "gzip.mp"}) {
            const std::string path = dir.File(file);
            const TRun run = Quarnc(dir, std::regex_replace(reader, std::regex("IN"), path));
            EXPECT_EQ(run.Status, 1) << reader;
            EXPECT_EQ(run.Out, "") << reader << ": " << file;
            EXPECT_EQ(run.Err,
                      "quarnc: " + path + " is not a compiled map: it looks like " +
                          (file == std::string("gzip.mp") ? "a gzip file" : "a Polish-format map") +
                          "\n")
                << reader;
        }
    }
    EXPECT_FALSE(fs::exists(dir.File("out.json")));
    EXPECT_FALSE(fs::exists(dir.File("out.png")));

    // What may be what its name says still compiles: text without any section is an empty
    // map, a NUL in a label of a real map is a byte of that label.
    WriteFile(dir.File("notes.mp"), "just some notes\n");
    using namespace std::string_view_literals;
    WriteFile(dir.File("nul-label.mp"),
              ReadFile(sample) + std::string("[POI]\nType=0x2800\nLabel=1\0"
                                             "2\nData0=(55.751,37.61)\n[END]\n"sv));
    for (const char* file : {"notes.mp", "nul-label.mp"}) {
        const TRun run = Quarnc(dir, "compile -o " + dir.File("out.lmp") + " " + dir.File(file));
        EXPECT_EQ(run.Status, 0) << file << ": " << run.Err;
    }
}

// "-" reads a Polish-format map from standard input, through a pipe or from a file the
// shell opened, into the bytes of the same map named; it can be read once per run.
// OpenStreetMap data, read in several passes, is refused from a pipe before any work.
TEST(StandardInput, APolishFormatMapReadOnce) {
    TTempDir dir;
    const std::string sample = std::string(QUARN_EXAMPLES) + "/sample.mp";
    const std::string compile = "compile --codepage 1252 -o ";
    const TRun named = Quarnc(dir, compile + dir.File("named.lmp") + " " + sample);
    ASSERT_EQ(named.Status, 0) << named.Err;
    const std::string expected = std::regex_replace(named.Out, std::regex("sample\\.mp"), "-");
    for (const auto& [how, prefix, suffix] :
         {std::tuple{"pipe", "cat " + sample + " | ", std::string()},
          std::tuple{"file", std::string(), " <" + sample}}) {
        SCOPED_TRACE(how);
        const TRun run = Quarnc(dir, compile + dir.File("in.lmp") + " -" + suffix, prefix);
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(ReadBytes(dir.File("in.lmp")), ReadBytes(dir.File("named.lmp")));
        EXPECT_EQ(std::regex_replace(run.Out, std::regex("Elapsed time: [0-9:]+"), ""),
                  std::regex_replace(expected, std::regex("Elapsed time: [0-9:]+"), ""));
    }

    TRun run = Quarnc(dir, compile + dir.File("twice.lmp") + " - -", "true | ");
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("'-' (standard input) can be read once per run"), std::string::npos)
        << run.Err;
    const std::string fifo = dir.File("fifo.osm.pbf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    run = Quarnc(dir, compile + dir.File("osm.lmp") + " " + sample + " " + fifo);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "") << "the work began";
    EXPECT_EQ(run.Err, "quarnc: " + fifo +
                           ": OpenStreetMap data is read in several passes, so it must be a "
                           "regular file, not a pipe or a device: save it into a file first\n");
    fs::remove(fifo);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"in.lmp", "named.lmp"}));
}

// "-o -" writes each command's output to standard output, the same bytes as to a file,
// and the words for a person to standard error; a terminal is refused as a usage error.
TEST(StandardOutput, EachCommandWritesTheBytesOfAFile) {
    TTempDir dir;
    const std::string sample = std::string(QUARN_EXAMPLES) + "/sample.mp";
    const std::string lmp = dir.File("sample.lmp");
    const struct {
        std::string command, words; // the words for a person with "-o -", on standard error
    } cases[] = {
        {"compile --codepage 1252 -o OUT " + sample, ""},
        {"export " + lmp + " -o OUT", "standard output: 11 features\n"},
#ifdef QUARN_WITH_RENDER
        {"render " + lmp + " --size 200 -o OUT", "standard output: 200 x 178 pixels, 11 records\n"},
#endif
    };
    const TRun compiled = Quarnc(dir, "compile --codepage 1252 -o " + lmp + " " + sample);
    ASSERT_EQ(compiled.Status, 0) << compiled.Err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto with = [&](const std::string& output) {
            return std::regex_replace(c.command, std::regex("OUT"), output);
        };
        const TRun toFile = Quarnc(dir, with(dir.File("file.out")));
        ASSERT_EQ(toFile.Status, 0) << toFile.Err;
        const TRun toPipe = Quarnc(dir, with("-"));
        ASSERT_EQ(toPipe.Status, 0) << toPipe.Err;
        EXPECT_EQ(toPipe.Out, ReadFile(dir.File("file.out")));
        if (c.command.starts_with("compile"))
            EXPECT_EQ(toPipe.Err, compiled.Out) << "the report goes to standard error";
        else
            EXPECT_EQ(toPipe.Err, c.words);

        std::string why;
        if (TerminalAvailable(why)) {
            std::string out;
            EXPECT_EQ(RunOnTerminal(std::string(QUARNC_PATH) + " " + with("-"), out), 2);
            EXPECT_NE(out.find("--output: standard output is a terminal"), std::string::npos)
                << out;
        }
    }
    fs::remove(dir.File("file.out"));
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"sample.lmp"});
}

// One line of 200 MB as the label of a house number: too long to compile, so the section
// is passed over as the format says, and the sections around it compile as usual. The
// file is read once from disk (a sparse file: the line is NUL bytes; its chunk is too
// large to read and is split from a mapping) and once streamed from a FIFO, where each
// block that comes must not make the reader scan the line again.
TEST(LargeInputs, ALineOf200MB) {
    TTempDir dir;
    const std::string head =
        "[POLYGON]\nType=0x13\nData0=(55.75,37.60),(55.76,37.60),(55.76,37.62)\n[END]\n"
        "[POI]\nType=0x3300\nData0=(55.77,37.63)\nLabel=";
    const std::string tail = "\n[END]\n[POI]\nType=0x3300\nLabel=9\nData0=(55.79,37.65)\n[END]\n";
    const off_t lineLength = 200 << 20;
    WriteFile(dir.File("head.txt"), head);
    WriteFile(dir.File("tail.txt"), tail);
    const std::string path = dir.File("long-line.mp");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(head.size()) + lineLength),
                  ssize_t(tail.size()));
        ::close(fd);
    }
    const std::string fifo = dir.File("long-line-fifo.mp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string writer = "(timeout 300 sh -c 'cat " + dir.File("head.txt") + "; head -c " +
                               std::to_string(lineLength) + " /dev/zero; cat " +
                               dir.File("tail.txt") + "' > " + fifo + " &) ; ";
    for (const auto& [input, prefix] : {std::pair{path, std::string()}, std::pair{fifo, writer}}) {
        SCOPED_TRACE(input);
        const TRun run = Compile(dir, input, prefix);
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(ErrorLines(run.Out), std::vector<std::string>{});
        const TCompiledMap map = ReadCompiledMap(dir.File("out.lmp"));
        EXPECT_EQ(KindsOf(map), (std::vector<uint8_t>{rkBuilding, rkNumber}));
        ASSERT_EQ(map.Records.size(), 2u);
        EXPECT_EQ(map.Records[1].Label, "9");
    }
}

// A streamed file arrives in pieces of any size, cut anywhere, also between the CR and
// the LF of a line end: its lines are those of the same bytes read from a file.
TEST(LargeInputs, StreamedLinesAreTheMappedOnes) {
    TTempDir dir;
    std::mt19937 random(7);
    const char alphabet[] = {'a', '\r', '\n', 'b', 'c', 'd', 'e', 'f'};
    std::string content;
    for (int i = 0; i < 3000000; ++i) {
        // Long runs without line ends, so lines outgrow the reader's blocks too.
        const int spread = (i / 100000) % 2 ? 8 : 3;
        content += alphabet[int(random() % 8) < spread ? random() % 8 : 0];
    }
    const std::string file = dir.File("text.mp");
    WriteFile(file, content);
    const std::string fifo = dir.File("fifo.mp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        std::mt19937 sizes(11);
        for (size_t at = 0; at < content.size();) {
            const size_t n = std::min<size_t>(content.size() - at, 1 + sizes() % 70000);
            const ssize_t put = ::write(fd, content.data() + at, n);
            if (put <= 0)
                break;
            at += size_t(put);
        }
        ::close(fd);
    });
    const std::vector<std::string> streamed = LinesOf(fifo);
    writer.join();
    EXPECT_TRUE(streamed == LinesOf(file));
}

// A house number whose coordinate line has a million pairs stands at the last of them;
// a ring of 70000 points is more than a record's 16-bit count holds and is reported and
// left out, while the section still counts as a building.
TEST(LargeInputs, AMillionPairsAndARingBeyond65535Points) {
    TTempDir dir;
    const std::string path = dir.File("many-points.mp");
    {
        std::string text = "[POI]\nType=0x3300\nLabel=7\n" + DataLine(1000000, 1) + "\n[END]\n";
        text += "[POLYGON]\nType=0x13\n" + DataLine(70000, 10) + "\n[END]\n";
        text += "[POLYGON]\nType=0x13\nData0=(56.75,37.60),(56.76,37.60),(56.76,37.62)\n[END]\n";
        WriteFile(path, text);
    }
    const TRun run = Compile(dir, path);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(
        ErrorLines(run.Out),
        std::vector<std::string>{"ERROR : the outline of [POLYGON] at line 6 has 70000 points, "
                                 "more than a record holds (65535); not written"});
    EXPECT_NE(run.Out.find("Found out: town_areas 0, buildings 2, with numbering 1\n"),
              std::string::npos)
        << run.Out;
    const TCompiledMap map = ReadCompiledMap(dir.File("out.lmp"));
    EXPECT_EQ(KindsOf(map), (std::vector<uint8_t>{rkNumber, rkBuilding}));
    ASSERT_EQ(map.Records.size(), 2u);
    EXPECT_EQ(map.Records[0].Points[0], Point("55.999999", "37.5"));
}

// A full disk, as a file-size limit with SIGXFSZ ignored (so a write fails with EFBIG):
// while the store grows, quarnc fails naming the store's folder (not the input it was
// compiling) and writes no output; while the
// store is saved, the earlier file stays whole and nothing is left beside it.
TEST(FullDisk, WhileTheStoreGrowsAndWhileSaving) {
    TTempDir dir;
    const std::string big = dir.File("many-buildings.mp");
    {
        std::string text;
        for (int i = 0; i < 3000; ++i) {
            const std::string lat =
                std::to_string(50 + i / 1000) + "." + std::to_string(1000 + i % 1000);
            text += "[POLYGON]\nType=0x13\nData0=(" + lat + "1,37.1),(" + lat + "2,37.1),(" + lat +
                    "2,37.2),(" + lat + "1,37.2)\n[END]\n";
        }
        WriteFile(big, text); // about 108 KB of records
    }
    WriteFile(dir.File("out.lmp"), Earlier);
    const TRun run = Compile(dir, big, "ulimit -f 64; trap '' XFSZ; ");
    EXPECT_EQ(run.Status, 1);
    // The store is made in the output's folder, which is the folder that is full.
    EXPECT_EQ(run.Err, "quarnc: cannot write the compiled store's temporary file in '" +
                           dir.Path().string() + "': File too large\n");
    EXPECT_EQ(ReadFile(dir.File("out.lmp")), Earlier);

    // Saving: the store is filled first, then the limit falls below its size.
    TTemporaryFileStream store;
    InitCompiledStore(store);
    TFileCompileState state;
    TMemoryStream buffer;
    ASSERT_TRUE(CompileMpFile(big, 0, buffer, {}, {}, {}, state));
    AppendCompiledBuffer(buffer, store);
    const std::string answer = RunWithFileSizeLimit(store.Size() / 2, [&]() -> std::string {
        try {
            SaveCompiledStore(store, dir.File("out.lmp"));
        } catch (const std::system_error& e) {
            if (e.code() == std::errc::file_too_large &&
                std::string(e.what()).starts_with("cannot write '" + dir.File("out.lmp") + "'"))
                return "";
            return std::string("wrong error: ") + e.what();
        }
        return "saved past the limit";
    });
    EXPECT_EQ(answer, "");
    EXPECT_EQ(ReadFile(dir.File("out.lmp")), Earlier);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"many-buildings.mp", "out.lmp"}));

    // Export and render name their output and the system's reason, and leave the earlier
    // file as it was.
    ASSERT_EQ(Compile(dir, std::string(QUARN_EXAMPLES) + "/sample.mp").Status, 0);
    std::vector<std::string> writers = {"export " + dir.File("out.lmp") + " -o OUT.geojson"};
#ifdef QUARN_WITH_RENDER
    writers.push_back("render " + dir.File("out.lmp") + " -o OUT.png");
#endif
    for (const std::string& writer : writers) {
        const std::string command = std::regex_replace(writer, std::regex("OUT"), dir.File("x"));
        const std::string output = command.substr(command.rfind(' ') + 1);
        WriteFile(output, Earlier);
        const TRun run = Quarnc(dir, command, "ulimit -f 1; trap '' XFSZ; ");
        EXPECT_EQ(run.Status, 1) << writer;
        EXPECT_EQ(run.Err, "quarnc: cannot write '" + output + "': File too large\n");
        EXPECT_EQ(ReadFile(output), Earlier);
        fs::remove(output);
    }
}
