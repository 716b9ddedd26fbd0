// quarnc compile's report modes: the JSON report against the text report of the same
// inputs, the JSON of failing runs, the closing summary and --quiet (with standard error
// forced to count as a terminal, through a pipe, and under a pseudo-terminal).
#include "TestFiles.h"

#include "cli/Command.h"
#include "cli/CompileSummary.h"
#include "cli/ProgressBar.h"
#include "compiler/core/Report.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;
namespace fs = std::filesystem;

namespace {

const std::string Examples = QUARN_EXAMPLES;

// Parses a report document, refusing text that is not UTF-8.
::testing::AssertionResult ParseJson(const std::string& text, rapidjson::Document& json) {
    json.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str());
    if (json.HasParseError() || !json.IsObject())
        return ::testing::AssertionFailure() << "not a JSON document:\n" << text;
    return ::testing::AssertionSuccess();
}

std::vector<std::string> Strings(const rapidjson::Value& array) {
    std::vector<std::string> out;
    for (const auto& item : array.GetArray())
        out.emplace_back(item.GetString());
    return out;
}

// The figures of one input in the text report.
struct TTextFigures {
    std::string Name;
    bool Compiled = false; // compiled from source; else a compiled map added
    uint64_t SizeKb = 0;
    uint64_t TownAreas = 0, Buildings = 0, Numbered = 0;
    std::vector<std::string> ErrorLines;
};

std::vector<TTextFigures> ReadTextReport(const std::string& text) {
    static const std::regex import("Import of data from file (.*)");
    static const std::regex loaded("Compiled map loaded (.*)");
    static const std::regex size("Size in memory: ([0-9]+) kb");
    static const std::regex found(
        "Found out: town_areas ([0-9]+), buildings ([0-9]+), with numbering ([0-9]+)");
    std::vector<TTextFigures> inputs;
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, import))
            inputs.push_back({.Name = m[1], .Compiled = true, .ErrorLines = {}});
        else if (std::regex_match(line, m, loaded))
            inputs.push_back({.Name = m[1], .Compiled = false, .ErrorLines = {}});
        else if (inputs.empty())
            continue;
        else if (std::regex_match(line, m, size))
            inputs.back().SizeKb = std::stoull(m[1]);
        else if (std::regex_match(line, m, found)) {
            inputs.back().TownAreas = std::stoull(m[1]);
            inputs.back().Buildings = std::stoull(m[2]);
            inputs.back().Numbered = std::stoull(m[3]);
        } else if (line.starts_with("ERROR : "))
            inputs.back().ErrorLines.push_back(line);
    }
    return inputs;
}

uint64_t Field(const rapidjson::Value& object, const char* name) {
    return object[name].GetUint64();
}

} // namespace

// The sample map, the same map compiled, an empty map and an OpenStreetMap file: each
// input's figures are the text report's, the totals are their sums, and the output is
// the same map either way.
TEST(QuarncReport, JsonHasTheFiguresOfTheTextReport) {
    TTempDir dir;
    std::string text;
    ASSERT_EQ(QuarncStdout("compile -o " + dir.File("sample.lmp") + " " + SampleMap, text), 0);
    WriteFile(dir.File("empty.mp"), "");
    const std::vector<std::string> inputs = {SampleMap, dir.File("sample.lmp"),
                                             dir.File("empty.mp"), Examples + "/town.osm.pbf"};
    std::string inputList;
    for (const std::string& input : inputs)
        inputList += " " + input;

    ASSERT_EQ(QuarncStdout("compile -o " + dir.File("text.lmp") + inputList, text), 0);
    std::string out;
    ASSERT_EQ(QuarncStdout("compile --report json -o " + dir.File("json.lmp") + inputList, out), 0);
    EXPECT_EQ(ReadBytes(dir.File("json.lmp")), ReadBytes(dir.File("text.lmp")));
    rapidjson::Document json;
    ASSERT_TRUE(ParseJson(out, json));

    EXPECT_EQ(json["format"].GetInt(), 1);
    const std::vector<TTextFigures> figures = ReadTextReport(text);
    const auto& entries = json["inputs"];
    ASSERT_EQ(figures.size(), inputs.size()) << text;
    ASSERT_EQ(entries.Size(), inputs.size());
    const char* const kinds[] = {"polish-map", "compiled-map", "polish-map", "osm"};
    uint64_t townAreas = 0, buildings = 0, houseNumbers = 0, records = 0, inputBytes = 0;
    for (rapidjson::SizeType i = 0; i < entries.Size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        const auto& entry = entries[i];
        const TTextFigures& figure = figures[i];
        EXPECT_EQ(entry["path"].GetString(), inputs[i]);
        EXPECT_EQ(FileNameOf(inputs[i]), figure.Name);
        EXPECT_STREQ(entry["kind"].GetString(), kinds[i]);
        EXPECT_EQ(Field(entry, "inputBytes"), fs::file_size(inputs[i]));
        EXPECT_GE(entry["elapsedSeconds"].GetDouble(), 0.0);
        EXPECT_EQ(Field(entry, "compiledBytes") / 1024, figure.SizeKb);
        EXPECT_EQ(Strings(entry["reportLines"]), figure.ErrorLines);
        EXPECT_TRUE(Strings(entry["passedOver"]).empty());
        // Each error line again, with the input and the line it comes from.
        const auto& errors = entry["errors"];
        ASSERT_EQ(errors.Size(), figure.ErrorLines.size());
        for (rapidjson::SizeType e = 0; e < errors.Size(); ++e) {
            EXPECT_EQ(errors[e]["file"].GetString(), inputs[i]);
            EXPECT_EQ(errors[e]["text"].GetString(), figure.ErrorLines[e]);
        }
        if (figure.Compiled) {
            EXPECT_EQ(Field(entry, "townAreas"), figure.TownAreas);
            EXPECT_EQ(Field(entry, "buildings"), figure.Buildings);
            EXPECT_EQ(Field(entry, "houseNumbers"), figure.Numbered);
        }
        townAreas += Field(entry, "townAreas");
        buildings += Field(entry, "buildings");
        houseNumbers += Field(entry, "houseNumbers");
        records += Field(entry, "records");
        inputBytes += Field(entry, "inputBytes");
    }
    EXPECT_EQ(figures[0].ErrorLines.size(), 2u);
    // The sample's two failing "Data" lines.
    EXPECT_EQ(Field(entries[0]["errors"][0], "line"), 75u);
    EXPECT_EQ(Field(entries[0]["errors"][1], "line"), 135u);
    // The compiled sample holds the records that compiling the sample counted.
    for (const char* field : {"townAreas", "buildings", "houseNumbers", "records"})
        EXPECT_EQ(Field(entries[1], field), Field(entries[0], field)) << field;
    EXPECT_EQ(Field(entries[1], "compiledBytes"), fs::file_size(dir.File("sample.lmp")));

    const auto& totals = json["totals"];
    EXPECT_EQ(Field(totals, "townAreas"), townAreas);
    EXPECT_EQ(Field(totals, "buildings"), buildings);
    EXPECT_EQ(Field(totals, "houseNumbers"), houseNumbers);
    EXPECT_EQ(Field(totals, "records"), records);
    EXPECT_EQ(Field(totals, "inputBytes"), inputBytes);
    EXPECT_EQ(json["output"]["path"].GetString(), dir.File("json.lmp"));
    EXPECT_EQ(Field(json["output"], "bytes"), fs::file_size(dir.File("json.lmp")));
    EXPECT_TRUE(json["failure"].IsNull());
}

// A failure still gives the document: the inputs done before it, the failing file and the
// message that standard error shows; nothing is written and quarnc exits 1.
TEST(QuarncReport, JsonOfAFailingRun) {
    TTempDir dir;
    WriteFile(dir.File("cut.mp"), "[POLYGON]\nType=0x13\nData0=(1,2),(3,4),(5,6)\n");
    // A name that is not UTF-8 still gives valid JSON.
    const std::string notUtf8 = dir.File("caf\xE9.mp");
    // A missing input or output folder fails before any input is compiled; a file that
    // fails in its compile, after the inputs before it.
    const struct {
        std::string inputs, output, failing, message;
        size_t inputsReported;
    } cases[] = {
        {SampleMap + " " + dir.File("cut.mp"), dir.File("out.lmp"), dir.File("cut.mp"),
         dir.File("cut.mp") + ":1: section [POLYGON] has no [END] line", 1},
        {SampleMap + " '" + notUtf8 + "'", dir.File("out.lmp"), dir.File("caf\uFFFD.mp"),
         "cannot open '" + dir.File("caf\uFFFD.mp") + "': No such file or directory", 0},
        {SampleMap, dir.File("none/out.lmp"), dir.File("none/out.lmp"),
         "cannot create '" + dir.File("none/out.lmp") + "': No such file or directory", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs + " -o " + c.output);
        const std::string errors = dir.File("errors.txt");
        std::string out;
        EXPECT_EQ(RunCommand(std::string(QUARNC_PATH) + " compile --report json -o " + c.output +
                                 " " + c.inputs + " 2>" + errors,
                             out),
                  1);
        rapidjson::Document json;
        ASSERT_TRUE(ParseJson(out, json));
        ASSERT_EQ(json["inputs"].Size(), c.inputsReported);
        if (c.inputsReported > 0) {
            EXPECT_EQ(json["inputs"][0]["path"].GetString(), SampleMap);
            EXPECT_EQ(Field(json["totals"], "records"), Field(json["inputs"][0], "records"));
        }
        EXPECT_TRUE(json["output"].IsNull());
        const auto& failure = json["failure"];
        EXPECT_EQ(failure["path"].GetString(), c.failing);
        const std::string message = failure["message"].GetString();
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message);
        }
        // Standard error has the name's own bytes, the document U+FFFD for the one not UTF-8.
        const std::string stderrText = ReadFile(errors);
        if (c.failing.find("\uFFFD") == std::string::npos)
            EXPECT_EQ(stderrText, "quarnc: " + message + "\n");
        else
            EXPECT_NE(stderrText.find(notUtf8), std::string::npos) << stderrText;
        EXPECT_FALSE(fs::exists(c.output));
        fs::remove(errors);
    }
}

// The summary line: sizes in decimal units with three digits, counts in groups of three,
// and no input size or throughput when an input's size was not known.
TEST(QuarncReport, SummaryLine) {
    using namespace std::chrono_literals;
    const auto totals = [](uint64_t output, std::optional<uint64_t> input,
                           std::chrono::nanoseconds elapsed, TInputCounts counts) {
        TCompileTotals t;
        t.Output = "out.lmp";
        t.OutputBytes = output;
        t.InputBytes = input;
        t.Elapsed = elapsed;
        t.Counts = counts;
        return t;
    };
    const struct {
        TCompileTotals totals;
        const char* line;
    } cases[] = {
        {totals(12'400'000, 1'020'000'000, 2500ms, {1204, 750312, 395118, 0}),
         "quarnc: wrote out.lmp (12.4 MB): 750 312 buildings, 1 204 town areas, 395 118 house "
         "numbers from 1.02 GB in 2.5 s (408 MB/s)"},
        {totals(476, 2482, 3ms, {1, 6, 1, 11}),
         "quarnc: wrote out.lmp (476 bytes): 6 buildings, 1 town area, 1 house number from "
         "2.48 kB in 3 ms (827 kB/s)"},
        {totals(999'999, std::nullopt, 200s, {0, 0, 0, 0}),
         "quarnc: wrote out.lmp (1.00 MB): 0 buildings, 0 town areas, 0 house numbers in 3 min "
         "20 s"},
        {totals(16, 5'400'000'000, 4000s, {0, 1'000'000, 0, 0}),
         "quarnc: wrote out.lmp (16 bytes): 1 000 000 buildings, 0 town areas, 0 house numbers "
         "from 5.40 GB in 1 h 06 min (1.35 MB/s)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompileSummaryLine(c.totals), c.line);
    // "-o -" is named as a person reads it.
    TCompileTotals toPipe = totals(476, std::nullopt, 3ms, {1, 6, 1, 11});
    toPipe.Output = "-";
    EXPECT_EQ(CompileSummaryLine(toPipe), "quarnc: wrote standard output (476 bytes): 6 "
                                          "buildings, 1 town area, 1 house number in 3 ms");
}

// The compile command run in this process with standard error counted as a terminal or
// not: the summary comes only on a terminal and without --quiet, --quiet also stops the
// progress bar, and the report on standard output is the same in every case.
TEST(QuarncReport, SummaryOnlyOnATerminalAndNotQuiet) {
    TTempDir dir;
    const std::string output = dir.File("out.lmp");
    const std::regex summary(
        "quarnc: wrote " + output +
        R"( \(476 bytes\): 6 buildings, 1 town area, 4 house numbers from 2.48 kB in [0-9.]+ m?s \([0-9.]+ (bytes|kB|MB|GB)/s\)\n)");
    const struct {
        std::vector<std::string> options;
        bool terminal;
        bool summaryShown;
    } cases[] = {
        {{}, true, true},           {{"--report", "json"}, true, true},
        {{"--quiet"}, true, false}, {{"-q", "--report", "json"}, true, false},
        {{}, false, false},         {{"--quiet"}, false, false},
    };
    std::string textReport;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"compile", "-o", output, SampleMap};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(::testing::PrintToString(args) + (c.terminal ? " on a terminal" : ""));
        CLI::App app;
        const auto command = MakeCompileCommand();
        command->Register(app);
        std::vector<const char*> argv = {"quarnc"};
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        ASSERT_NO_THROW(app.parse(int(argv.size()), argv.data()));

        std::ostringstream out, error;
        TProgressBar progress(error, c.terminal);
        ASSERT_TRUE(command->Run({out, progress, error, c.terminal}));
        if (c.summaryShown) {
            // The progress bar is wiped before the summary comes.
            const std::string text = error.str();
            const size_t wiped = text.rfind("\x1b[K");
            const std::string last =
                wiped == std::string::npos ? text : text.substr(wiped + std::strlen("\x1b[K"));
            EXPECT_TRUE(std::regex_match(last, summary)) << text;
        } else {
            EXPECT_EQ(error.str(), "");
        }
        if (c.options.empty() || c.options == std::vector<std::string>{"--quiet"}) {
            if (textReport.empty())
                textReport = out.str();
            EXPECT_EQ(out.str(), textReport);
        } else {
            rapidjson::Document json;
            EXPECT_TRUE(ParseJson(out.str(), json));
        }
    }
}

// quarnc itself: through a pipe standard error stays empty, quiet or not; under a
// pseudo-terminal (script(1) from bsdutils) the summary is there, and --quiet stops it.
TEST(QuarncReport, SummaryUnderAPseudoTerminal) {
    TTempDir dir;
    const std::string compile =
        std::string(QUARNC_PATH) + " compile -o " + dir.File("out.lmp") + " " + SampleMap;
    std::string out;
    for (const char* quiet : {"", " --quiet"}) {
        EXPECT_EQ(RunCommand(compile + quiet + " 2>&1 >/dev/null", out), 0);
        EXPECT_EQ(out, "") << quiet;
    }

    if (!test::TerminalAvailable(out))
        GTEST_SKIP() << "no pseudo-terminal: " << out;
    // Only standard error is left on the terminal; a terminal writes "\r\n" for "\n".
    ASSERT_EQ(test::RunOnTerminal(compile + " >/dev/null", out), 0);
    EXPECT_TRUE(std::regex_search(out, std::regex("quarnc: wrote .*out\\.lmp \\(476 "
                                                  "bytes\\): 6 buildings, .* house numbers "
                                                  "from 2\\.48 kB in [^\r\n]*\r\n$")))
        << out;
    ASSERT_EQ(test::RunOnTerminal(compile + " --quiet >/dev/null", out), 0);
    EXPECT_EQ(out, "");
}
