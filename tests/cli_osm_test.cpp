// quarnc compile over OpenStreetMap files among Polish-format files and compiled maps:
// the records of each input in the order given, the options, a file that fails, and the
// names that are refused.
#include "SmallTown.h"
#include "TestFiles.h"

#include "cli/CommonOptions.h"
#include "cli/CompileCommand.h"
#include "store/Errors.h"
#include "store/MapFormat.h"

#include <gtest/gtest.h>
#include <osmium/io/pbf_output.hpp>
#include <osmium/io/xml_input.hpp>

#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;

// `text` as a regular expression that matches it alone.
std::string RegexQuoted(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The OpenStreetMap data of one file written into another, in the format its name says.
void Convert(const std::string& from, const std::string& to) {
    osmium::io::Reader reader(from);
    osmium::io::Writer writer(to, osmium::io::overwrite::allow);
    while (osmium::memory::Buffer buffer = reader.read())
        writer(std::move(buffer));
    writer.close();
    reader.close();
}

// The report of the small town as file `name`, as a regular expression.
std::string SmallTownReport(const std::string& name, int townAreas) {
    return "Import of data from file " + RegexQuoted(name) +
           "\nCompilation started\\. Please wait\\.\\.\\.\n"
           "File compilation finished\\. Elapsed time: 0:00:0[0-9]\nSize in memory: 0 kb\n"
           "Found out: town_areas " +
           std::to_string(townAreas) + ", buildings 1, with numbering 1\n" +
           RegexQuoted(SmallTownPassedOver) + "\n";
}

// The house number "12а" with a Cyrillic letter: UTF-8 in the OpenStreetMap file, code
// page 1251 in the Polish-format one.
const std::string NumberUtf8 = "12\xD0\xB0";
const std::string Number1251 = "12\xE0";

} // namespace

// An OpenStreetMap file gives the records of its Polish-format equivalent compiled with
// the same options, in its place among the other inputs; as XML and as PBF.
TEST(QuarncOsm, CompilesAmongPolishFormatFilesAndCompiledMapsInTheOrderGiven) {
    TTempDir dir;
    const std::string osm = dir.File("town.osm"), pbf = dir.File("town.osm.pbf");
    const std::string mp = dir.File("town.mp");
    const std::string east = dir.File("east.mp"), eastLmp = dir.File("east.lmp");
    WriteFile(osm, SmallTownOsm(NumberUtf8));
    Convert(osm, pbf);
    WriteFile(mp, SmallTownMp(Number1251));
    WriteFile(east, EastBuildings);
    std::string out;
    ASSERT_EQ(Quarnc("compile -o " + eastLmp + " " + east, out), 0) << out;

    // At city level 0 the village is no town area; at level 2 it is.
    const struct {
        const char* options;
        int townAreas;
    } cases[] = {{"--codepage 1251", 0}, {"--city-level 2 --codepage 1251", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string options = std::string(c.options) + " ";
        ASSERT_EQ(Quarnc("compile " + options + "-o " + dir.File("mp.lmp") + " " + mp, out), 0)
            << out;
        const TBytes town = ReadBytes(dir.File("mp.lmp"));
        ASSERT_GT(town.size(), BoundsHeaderSize);

        const std::string merged = dir.File("merged.lmp");
        ASSERT_EQ(QuarncStdout("compile " + options + "-o " + merged + " " + east + " " + pbf +
                                   " " + eastLmp + " " + osm,
                               out),
                  0)
            << out;
        const TBytes eastMap = ReadBytes(eastLmp);
        EXPECT_EQ(ReadBytes(merged), test::MergedMaps({eastMap, town, eastMap, town}));
        const std::regex report("Import of data from file east\\.mp\n(.*\n)*"
                                "Found out: town_areas 0, buildings 2, with numbering 0\n\n" +
                                SmallTownReport("town.osm.pbf", c.townAreas) +
                                "\nCompiled map loaded east\\.lmp\nSize in memory: 0 kb\n\n" +
                                SmallTownReport("town.osm", c.townAreas));
        EXPECT_TRUE(std::regex_match(out, report)) << out;
    }
}

// A file that is not OpenStreetMap data fails like a Polish-format file that cannot be
// compiled: exit 1, the file and the cause named, nothing written.
TEST(QuarncOsm, BrokenFileFailsAndWritesNothing) {
    TTempDir dir;
    const std::string east = dir.File("east.mp"), broken = dir.File("broken.osm");
    WriteFile(east, EastBuildings);
    WriteFile(broken, BrokenOsm);
    const std::string output = dir.File("out.lmp");
    WriteFile(output, "keep me");

    std::string out;
    EXPECT_EQ(Quarnc("compile -o " + output + " " + east + " " + broken, out), 1);
    EXPECT_NE(out.find("quarnc: " + broken + ": "), std::string::npos) << out;
    EXPECT_EQ(ReadFile(output), "keep me");

    const std::string fresh = dir.File("fresh.lmp");
    EXPECT_EQ(Quarnc("compile -o " + fresh + " " + broken + " " + east, out), 1);
    EXPECT_EQ(out.find("east.mp"), std::string::npos) << "no input after the failed one";
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3)
        << "nothing may be left beside the output";
}

TEST(QuarncOsm, NamesOfOtherKindsAreRefused) {
    TTempDir dir;
    std::string out;
    for (const char* name : {"m.osm.xz", "m.bz2", "m.gz"}) {
        EXPECT_EQ(Quarnc("compile -o " + dir.File("out.lmp") + " " + name, out), 2) << name;
        EXPECT_NE(out.find(std::string("'") + name +
                           "' is neither a Polish-format map (.mp), an OpenStreetMap file"),
                  std::string::npos)
            << out;
    }
    // RunCompile refuses them too, for callers that did not check the names first.
    TCompileOptions options;
    options.Output = dir.File("out.lmp");
    options.Inputs = {"m.osm.xz"};
    std::ostringstream report;
    try {
        RunCompile(options, report);
        ADD_FAILURE() << "refused name compiled";
    } catch (const TQuarnError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "m.osm.xz: not a Polish-format map (.mp), OpenStreetMap file (.osm.pbf, "
                  ".pbf, .osm, .osm.bz2, .osm.gz, .opl) or compiled map (.lmp)");
    }
    EXPECT_FALSE(fs::exists(dir.File("out.lmp")));
}

// Sizes as --max-memory reads them, and what it refuses.
TEST(QuarncOsm, MemorySizes) {
    const struct {
        const char* text;
        std::optional<uint64_t> bytes;
    } cases[] = {
        {"1", 1},
        {"4096", 4096},
        {"1K", 1024},
        {"500M", uint64_t(500) << 20},
        {"500m", uint64_t(500) << 20},
        {"2G", uint64_t(2) << 30},
        {"3T", uint64_t(3) << 40},
        {"16777215T", uint64_t(16777215) << 40},
        {"16777216T", std::nullopt}, // 2^64
        {"0", std::nullopt},
        {"0G", std::nullopt},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"-1", std::nullopt},
        {"1.5G", std::nullopt},
        {"2GB", std::nullopt},
        {"2 G", std::nullopt},
        {"2X", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << c.text;

    TTempDir dir;
    WriteFile(dir.File("town.osm"), SmallTownOsm(NumberUtf8));
    std::string out;
    EXPECT_EQ(
        Quarnc("compile --max-memory 2GB -o " + dir.File("out.lmp") + " " + dir.File("town.osm"),
               out),
        2);
    EXPECT_NE(out.find("--max-memory: '2GB' is no size"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir.File("out.lmp")));
}

namespace {

// `count` square buildings in a row, each with a house number, as OPL: enough objects that
// a compile whose tables are on disk in runs of a few entries takes a while.
std::string ManyBuildingsOpl(int count) {
    std::string opl;
    for (int i = 0; i <= count; ++i)
        for (int row = 0; row < 2; ++row)
            opl += "n" + std::to_string(2 * i + row + 1) + " v1 x" + std::to_string(7 + i / 10000) +
                   "." + std::to_string(1000 + i % 10000) + " y43." + std::to_string(1000 + row) +
                   "\n";
    for (int i = 0; i < count; ++i) {
        const int a = 2 * i + 1, b = 2 * i + 2, c = 2 * i + 4, d = 2 * i + 3;
        opl += "w" + std::to_string(i + 1) +
               " v1 Tbuilding=yes,addr:housenumber=" + std::to_string(i % 100) + " Nn" +
               std::to_string(a) + ",n" + std::to_string(b) + ",n" + std::to_string(c) + ",n" +
               std::to_string(d) + ",n" + std::to_string(a) + "\n";
    }
    return opl;
}

} // namespace

// Within a budget that sends every table to disk the output is the bytes of the run in
// memory; the temporary files are in TMPDIR, and nothing of them is left there after a
// compile that succeeds, one that fails, or one stopped by Ctrl-C.
TEST(QuarncOsm, MaxMemoryGivesTheSameBytesAndLeavesNoTemporaryFile) {
    TTempDir dir;
    const std::string tmp = dir.File("tmp");
    fs::create_directory(tmp);
    const std::string osm = dir.File("town.osm"), pbf = dir.File("town.osm.pbf");
    const std::string many = dir.File("many.opl");
    WriteFile(osm, SmallTownOsm(NumberUtf8));
    Convert(osm, pbf);
    WriteFile(many, ManyBuildingsOpl(400));
    const std::string inTmp = "TMPDIR=" + tmp + " ";
    const auto nothingLeft = [&] {
        EXPECT_TRUE(fs::is_empty(tmp)) << fs::begin(fs::directory_iterator(tmp))->path();
    };

    std::string out;
    for (const std::string& input : {osm, pbf, many}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(Quarnc("compile -o " + dir.File("memory.lmp") + " " + input, out), 0) << out;
        ASSERT_EQ(RunCommand(inTmp + QUARNC_PATH + " compile --max-memory 1K -o " +
                                 dir.File("disk.lmp") + " " + input + " 2>&1",
                             out),
                  0)
            << out;
        EXPECT_EQ(ReadBytes(dir.File("disk.lmp")), ReadBytes(dir.File("memory.lmp")));
        nothingLeft();
    }

    // The files are made in TMPDIR: where it cannot hold them, only the compile that
    // needs them fails, naming it.
    const std::string missing = dir.File("missing");
    ASSERT_EQ(RunCommand("TMPDIR=" + missing + " " + QUARNC_PATH + " compile -o " +
                             dir.File("memory.lmp") + " " + many + " 2>&1",
                         out),
              0)
        << out;
    EXPECT_EQ(RunCommand("TMPDIR=" + missing + " " + QUARNC_PATH + " compile --max-memory 1K -o " +
                             dir.File("disk.lmp") + " " + many + " 2>&1",
                         out),
              1);
    EXPECT_NE(out.find("Unable to create temporary file: No such file or directory (in '" +
                       missing + "')"),
              std::string::npos)
        << out;

    // A failure after the tables went to disk: a broken file after the OpenStreetMap one.
    const std::string broken = dir.File("broken.osm");
    WriteFile(broken, BrokenOsm);
    EXPECT_EQ(RunCommand(inTmp + QUARNC_PATH + " compile --max-memory 1K -o " +
                             dir.File("failed.lmp") + " " + many + " " + broken + " 2>&1",
                         out),
              1)
        << out;
    EXPECT_FALSE(fs::exists(dir.File("failed.lmp")));
    nothingLeft();

    // Ctrl-C while the tables are on disk: quarnc dies of it, its files with it.
    WriteFile(many, ManyBuildingsOpl(60000));
    const int status =
        RunCommand(inTmp + "timeout -s INT 0.5 " + QUARNC_PATH + " compile --max-memory 1K -o " +
                       dir.File("stopped.lmp") + " " + many + " 2>&1",
                   out);
    EXPECT_EQ(status, 124) << "not stopped while it worked: " << out;
    EXPECT_FALSE(fs::exists(dir.File("stopped.lmp")));
    nothingLeft();
}
