// quarnc --codepage: "file" takes each map's code page from its header, with a note where
// a map names none; a value that is no code page is a usage error for every command.
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace quarn::test;

namespace {

// A house number labelled E0 BC, upper-cased into C0 A3 in 1251 ("ај" to "АЈ") and into
// C0 BC in 1252 ("à¼" to "À¼"), and a "Data" line that fails on a byte the report decodes
// from the code page (А in 1251, À in 1252).
const std::string Body = "[POI]\nType=0x3300\nLabel=1\xE0\xBC\nData0=(55.75,37.60)\n[END]\n"
                         "[POI]\nType=0x3300\nLabel=2\nData0=(\xC0,1)\n[END]\n";
const std::string Header1251 = "[IMG ID]\nID=1\nCodePage=1251\n[END-IMG ID]\n";

// A map of other house numbers, for a second input.
const std::string OtherBody = "[POI]\nType=0x3300\nLabel=3\xE0\nData0=(55.80,37.70)\n[END]\n";

struct TRun {
    int Status = 0;
    std::string Report; // standard output and error, the elapsed time made one
    std::vector<uint8_t> Output;
};

// quarnc compile of `inputs` into `output` under the C locale (default code page 1252),
// after the shell commands `before`.
TRun Compile(const std::string& output, const std::string& options, const std::string& inputs,
             const std::string& before = "") {
    TRun run;
    run.Status = RunCommand(before + "LC_ALL=C " QUARNC_PATH " compile -o " + output + " " +
                                options + " " + inputs + " 2>&1",
                            run.Report);
    run.Report =
        std::regex_replace(run.Report, std::regex("Elapsed time: [0-9:]+"), "Elapsed time: T");
    if (std::filesystem::exists(output))
        run.Output = ReadBytes(output);
    return run;
}

} // namespace

// A map's header names its code page, as written by hand or with a byte-order mark, CR LF
// line ends, another case and blanks: "file" compiles it as that code page given by number
// would, byte for byte and report line for report line, and not as the locale's.
TEST(CodePageFile, TheHeaderNamesTheCodePage) {
    const struct {
        const char* name;
        std::string map;
    } cases[] = {
        {"as written", Header1251 + Body},
        {"BOM, CR LF",
         std::regex_replace("\xEF\xBB\xBF[IMG ID]\n codepage = 1251\n[END-IMG ID]\n" + Body,
                            std::regex("\n"), "\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string map = dir.File("cyr.mp");
        WriteFile(map, c.map);
        const TRun fromFile = Compile(dir.File("file.lmp"), "--codepage file", map);
        const TRun given = Compile(dir.File("given.lmp"), "--codepage 1251", map);
        const TRun byDefault = Compile(dir.File("default.lmp"), "", map);
        ASSERT_EQ(fromFile.Status, 0) << fromFile.Report;
        ASSERT_EQ(given.Status, 0) << given.Report;
        EXPECT_EQ(fromFile.Output, given.Output);
        EXPECT_EQ(fromFile.Report, given.Report);
        EXPECT_NE(fromFile.Output, byDefault.Output);
        EXPECT_NE(fromFile.Report.find("ERROR : '\xD0\x90' is not a valid integer value\n"),
                  std::string::npos)
            << fromFile.Report;
        const std::vector<uint8_t> label = {0x31, 0xC0, 0xA3};
        EXPECT_NE(
            std::search(fromFile.Output.begin(), fromFile.Output.end(), label.begin(), label.end()),
            fromFile.Output.end());
    }
}

// Each input in its own code page: a map with a header, one without (the default, with a
// note right after the opening lines), OpenStreetMap data (UTF-8, converted into the
// default, with a note) and a compiled map (copied, no note).
TEST(CodePageFile, EachInputInItsOwnCodePage) {
    TTempDir dir;
    const std::string cyr = dir.File("cyr.mp"), plain = dir.File("plain.mp");
    const std::string osm = std::string(QUARN_EXAMPLES) + "/town.osm.pbf";
    WriteFile(cyr, Header1251 + Body);
    WriteFile(plain, OtherBody);
    ASSERT_EQ(Compile(dir.File("added.lmp"), "", plain).Status, 0);

    const TRun all = Compile(dir.File("all.lmp"), "--codepage file",
                             cyr + " " + plain + " " + osm + " " + dir.File("added.lmp"));
    ASSERT_EQ(all.Status, 0) << all.Report;
    const TRun cyr1251 = Compile(dir.File("cyr.lmp"), "--codepage 1251", cyr);
    const TRun plain1252 = Compile(dir.File("plain.lmp"), "--codepage 1252", plain);
    const TRun osm1252 = Compile(dir.File("osm.lmp"), "--codepage 1252", osm);
    EXPECT_EQ(all.Output,
              MergedMaps({cyr1251.Output, plain1252.Output, osm1252.Output, plain1252.Output}));

    // Each note stands right after its input's first two lines.
    for (const auto& [name, note] :
         {std::pair{"plain.mp", "no CodePage= line in plain.mp, labels read as 1252"},
          std::pair{"town.osm.pbf", "town.osm.pbf is UTF-8, labels stored as 1252"}})
        EXPECT_NE(all.Report.find(std::string("Import of data from file ") + name +
                                  "\nCompilation started. Please wait...\nCode page: " + note +
                                  "\nFile compilation finished."),
                  std::string::npos)
            << all.Report;
    // Two notes, no more: not for the map with a header, not for the compiled map.
    size_t notes = 0;
    for (size_t at = 0; (at = all.Report.find("Code page: ", at)) != std::string::npos; ++at)
        ++notes;
    EXPECT_EQ(notes, 2u);

    // The default is the locale's.
    std::string report;
    ASSERT_EQ(RunCommand("LC_ALL=ru_RU.UTF-8 " QUARNC_PATH " compile --codepage file -o " +
                             dir.File("ru.lmp") + " " + plain,
                         report),
              0);
    EXPECT_NE(report.find("Code page: no CodePage= line in plain.mp, labels read as 1251\n"),
              std::string::npos)
        << report;
}

// Without "file", a map whose header names another code page than the one its labels are
// read in is noted right after its opening lines, in the text and the JSON report; the
// map compiles as asked. The same code page, none, or one that is not 8-bit: no note.
TEST(CodePageNote, AHeaderThatNamesAnotherCodePageIsNoted) {
    TTempDir dir;
    const std::string cyr = dir.File("cyr.mp");
    WriteFile(cyr, Header1251 + Body);
    const std::string note = "Code page: cyr.mp says CodePage=1251, its labels are read as "
                             "1252; --codepage file reads each map in its own";
    const TRun run = Compile(dir.File("out.lmp"), "", cyr);
    ASSERT_EQ(run.Status, 0) << run.Report;
    EXPECT_NE(run.Report.find("Import of data from file cyr.mp\nCompilation started. Please "
                              "wait...\n" +
                              note + "\n"),
              std::string::npos)
        << run.Report;
    const TRun json = Compile(dir.File("out.lmp"), "--report json", cyr);
    EXPECT_NE(json.Report.find("\"" + note + "\""), std::string::npos) << json.Report;

    const std::string utf8 = dir.File("utf8.mp");
    WriteFile(utf8, "[IMG ID]\nCodePage=65001\n[END-IMG ID]\n" + Body);
    for (const auto& [options, input] :
         {std::pair{"--codepage 1251", cyr}, {"", utf8}, {"", dir.File("out.lmp")}}) {
        const TRun quiet = Compile(dir.File("other.lmp"), options, input);
        EXPECT_EQ(quiet.Status, 0) << quiet.Report;
        EXPECT_EQ(quiet.Report.find("Code page: "), std::string::npos) << quiet.Report;
    }
}

// A header that names no 8-bit code page fails the run, naming the file and the line, and
// nothing is written.
TEST(CodePageFile, UnknownHeaderCodePageFails) {
    TTempDir dir;
    const std::string map = dir.File("utf8.mp");
    WriteFile(map, "[IMG ID]\nID=1\nCodePage=65001\n[END-IMG ID]\n" + Body);
    const TRun run = Compile(dir.File("out.lmp"), "--codepage file", map);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Report, "Import of data from file utf8.mp\nCompilation started. Please wait...\n"
                          "quarnc: " +
                              map +
                              ":3: 'CodePage=65001' names no 8-bit ANSI code page (874, 1250 to "
                              "1258): give the code page of the map's labels with --codepage\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.lmp")));
}

// A map coming through a FIFO is not looked at before it is compiled, so the compiler gets
// all of it: the default code page, with a note.
TEST(CodePageFile, FifoIsNotConsumedByTheLook) {
    TTempDir dir;
    const std::string map = dir.File("cyr.mp"), fifo = dir.File("fifo.mp");
    WriteFile(map, Header1251 + Body);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer gives up after a while should quarnc never open the FIFO.
    const TRun piped = Compile(dir.File("piped.lmp"), "--codepage file", fifo,
                               "timeout 20 cp " + map + " " + fifo + " >/dev/null 2>&1 & ");
    ASSERT_EQ(piped.Status, 0) << piped.Report;
    const TRun regular = Compile(dir.File("regular.lmp"), "--codepage 1252", map);
    EXPECT_EQ(piped.Output, regular.Output);
    EXPECT_NE(piped.Report.find("Compilation started. Please wait...\nCode page: fifo.mp is not a "
                                "regular file, its header is not looked at; labels read as 1252\n"),
              std::string::npos)
        << piped.Report;
}

// A value that names no code page is refused while the command line is parsed: the usage
// message and exit status 2, for every command that takes the option; "file" only compile
// takes.
TEST(CodePageOption, UnknownCodePageIsAUsageError) {
    TTempDir dir;
    const std::string lmp = dir.File("sample.lmp");
    ASSERT_EQ(Compile(lmp, "", SampleMap).Status, 0);
    std::vector<std::string> commands = {
        "compile -o " + dir.File("out.lmp") + " " + SampleMap,
        "export " + lmp + " -o " + dir.File("out.geojson"),
    };
#ifdef QUARN_WITH_RENDER
    commands.push_back("render " + lmp + " -o " + dir.File("out.png"));
#endif
    for (const std::string& command : commands) {
        const bool isCompile = command.starts_with("compile");
        std::vector<std::string> values = {"0", "9999", "437", "65001", "abc", "1252x", "''"};
        if (!isCompile)
            values.push_back("file");
        for (const std::string& value : values) {
            SCOPED_TRACE(command + " --codepage " + value);
            std::string out;
            EXPECT_EQ(Quarnc(command + " --codepage " + value, out), 2) << out;
            EXPECT_NE(out.find("--codepage: "), std::string::npos) << out;
            EXPECT_NE(out.find("Run with --help"), std::string::npos) << out;
        }
        std::string out;
        EXPECT_EQ(Quarnc(command + " --codepage 1250", out), 0) << out;
    }
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(dir.Path()), {})),
              commands.size() + 1)
        << "nothing written but what the good runs wrote";
}
