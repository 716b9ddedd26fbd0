// The JSON report of quarnc compile: everything the run tells is gathered and written as
// one document at the end, so that a script reads it whole whatever the outcome.
#include "CompileReport.h"
#include "JsonText.h"
#include "compiler/core/Report.h"

#include <rapidjson/encodings.h>
#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/prettywriter.h>

#include <cmath>
#include <utility>
#include <vector>

namespace quarn {

namespace {

// Raised when the document's fields change in a way that a reader would notice.
constexpr int FormatVersion = 1;

// These names are what a script matches on. There is no default label, so a compiler that checks
// enum switches can point out a new kind; a value outside the enumerators still ends up as
// "other".
const char* KindName(TInputKind kind) {
    switch (kind) {
    case TInputKind::PolishMap:
        return "polish-map";
    case TInputKind::OsmData:
        return "osm";
    case TInputKind::CompiledMap:
        return "compiled-map";
    case TInputKind::Other:
        break;
    }
    return "other";
}

// Seconds to the millisecond: finer figures would be noise.
double Seconds(std::chrono::nanoseconds elapsed) {
    // Nanoseconds become whole milliseconds before the division to seconds: 1,234,567,890 ns gives
    // 1234.56789, rounds to 1235 and returns 1.235. Less than half a millisecond gives 0.
    return std::round(double(elapsed.count()) / 1e6) / 1e3;
}

// One input's share of the document, filled in stages: StartInput sets the path, kind and size,
// Keep adds the lines, and SourceCompiled or CompiledMapAdded sets the figures. A stage that does
// not come leaves its defaults, so an added compiled map has an empty PassedOverLines.
struct TInputEntry {
    std::string Path;
    TInputKind Kind = TInputKind::Other;
    // Empty when the caller gives no size; it is then written as null, which keeps it apart from
    // an input of 0 bytes.
    std::optional<uint64_t> InputBytes;
    std::chrono::nanoseconds Elapsed{};
    uint64_t CompiledBytes = 0;
    TInputCounts Counts;
    std::vector<std::string> ReportLines;
    std::vector<std::string> PassedOverLines;
    /// The "ERROR : " lines among ReportLines, each with the input's line it comes from
    /// where the reader knows it.
    std::vector<std::pair<std::string, std::optional<uint64_t>>> Errors;
};

// Collects entries in memory and touches the stream only in Write. For each input the calls run
// StartInput, then report lines, then SourceCompiled or CompiledMapAdded, which moves the entry to
// fDone; Finished or Failed ends the run and must come once, as each writes a whole document.
class TJsonCompileReport final : public TCompileReport {
  public:
    explicit TJsonCompileReport(std::ostream& out) : fOut(out) {}

    void StartInput(const std::string& path, TInputKind kind,
                    std::optional<uint64_t> inputBytes) override {
        // Drops whatever an input that never reached fDone left behind, so its lines cannot show
        // up under this one.
        fCurrent = {};
        fCurrent.Path = path;
        fCurrent.Kind = kind;
        fCurrent.InputBytes = inputBytes;
    }

    void ReportLine(std::string_view text) override { Keep(text, std::nullopt); }
    void ReportLineAt(std::string_view text, uint64_t line) override { Keep(text, line); }

    void SourceCompiled(const TSourceCompiled& compiled) override {
        fCurrent.Elapsed = compiled.Elapsed;
        fCurrent.CompiledBytes = compiled.CompiledBytes;
        fCurrent.Counts = TInputCounts::FromStats(compiled.Stats);
        fCurrent.PassedOverLines.assign(compiled.PassedOverLines.begin(),
                                        compiled.PassedOverLines.end());
        // Moves the entry out and leaves an empty one. A failure reported before the next
        // StartInput then carries no report lines of this finished input.
        fDone.push_back(std::exchange(fCurrent, {}));
    }

    void CompiledMapAdded(const TCompiledMapAdded& added) override {
        fCurrent.Elapsed = added.Elapsed;
        fCurrent.CompiledBytes = added.Bytes;
        fCurrent.Counts = added.Counts;
        fDone.push_back(std::exchange(fCurrent, {}));
    }

    // The null path is what makes Write give the output and a null failure.
    void Finished(const TCompileTotals& totals) override { Write(totals, nullptr, nullptr); }

    void Failed(const std::string& path, const std::string& message,
                const TCompileTotals& totals) override {
        Write(totals, &path, &message);
    }

  private:
    using TWriter = rapidjson::PrettyWriter<rapidjson::OStreamWrapper>;

    // An error line goes into both lists, so reportLines stays complete and in order while errors
    // can be read alone. Only a text that begins with ErrorText counts; one that has it further in
    // is an ordinary line.
    void Keep(std::string_view text, std::optional<uint64_t> line) {
        fCurrent.ReportLines.emplace_back(text);
        if (text.starts_with(ErrorText))
            fCurrent.Errors.emplace_back(text, line);
    }

    // The length is passed along, so a zero byte inside the text is escaped and does not end the
    // string.
    void String(TWriter& writer, std::string_view text) {
        const std::string valid = ValidUtf8(text);
        writer.String(valid.data(), rapidjson::SizeType(valid.size()));
    }

    // Writes null for an unknown number, so the key before it always has a value and a reader
    // finds the same keys in every document.
    void OptionalNumber(TWriter& writer, const std::optional<uint64_t>& number) {
        if (number)
            writer.Uint64(*number);
        else
            writer.Null();
    }

    void Lines(TWriter& writer, const char* key, const std::vector<std::string>& lines) {
        writer.Key(key);
        writer.StartArray();
        for (const std::string& line : lines)
            String(writer, line);
        writer.EndArray();
    }

    // Adds its members to the object that is open at the time, so it must be called between
    // StartObject and EndObject, where a key may come. Inputs and totals share it and so keep the
    // same names.
    void Counts(TWriter& writer, const TInputCounts& counts) {
        writer.Key("townAreas");
        writer.Uint64(counts.TownAreas);
        writer.Key("buildings");
        writer.Uint64(counts.Buildings);
        writer.Key("houseNumbers");
        writer.Uint64(counts.HouseNumbers);
        writer.Key("records");
        writer.Uint64(counts.Records);
    }

    // The output is given only when it was written; the failure only when there was one,
    // with the lines its input had reported before.
    void Write(const TCompileTotals& totals, const std::string* failedPath,
               const std::string* message) {
        rapidjson::OStreamWrapper stream(fOut);
        TWriter writer(stream);
        writer.SetIndent(' ', 2);
        writer.StartObject();
        writer.Key("format");
        writer.Int(FormatVersion);

        writer.Key("inputs");
        writer.StartArray();
        // Only inputs that were completed are here; one that failed midway is still in fCurrent
        // and is told of under "failure".
        for (const TInputEntry& input : fDone) {
            writer.StartObject();
            writer.Key("path");
            String(writer, input.Path);
            writer.Key("kind");
            writer.String(KindName(input.Kind));
            writer.Key("inputBytes");
            OptionalNumber(writer, input.InputBytes);
            writer.Key("elapsedSeconds");
            writer.Double(Seconds(input.Elapsed));
            writer.Key("compiledBytes");
            writer.Uint64(input.CompiledBytes);
            Counts(writer, input.Counts);
            Lines(writer, "reportLines", input.ReportLines);
            Lines(writer, "passedOver", input.PassedOverLines);
            // Where each error comes from, so that it can be found in a run of many inputs.
            writer.Key("errors");
            writer.StartArray();
            for (const auto& [text, line] : input.Errors) {
                writer.StartObject();
                writer.Key("file");
                String(writer, input.Path);
                writer.Key("line");
                OptionalNumber(writer, line);
                writer.Key("text");
                String(writer, text);
                writer.EndObject();
            }
            writer.EndArray();
            writer.EndObject();
        }
        writer.EndArray();

        writer.Key("totals");
        writer.StartObject();
        writer.Key("inputBytes");
        OptionalNumber(writer, totals.InputBytes);
        writer.Key("elapsedSeconds");
        writer.Double(Seconds(totals.Elapsed));
        Counts(writer, totals.Counts);
        writer.EndObject();

        writer.Key("output");
        // After a failure this is null whatever totals.Output holds, so exactly one of "output"
        // and "failure" is an object.
        if (failedPath) {
            writer.Null();
        } else {
            writer.StartObject();
            writer.Key("path");
            String(writer, totals.Output);
            writer.Key("bytes");
            writer.Uint64(totals.OutputBytes);
            writer.EndObject();
        }

        writer.Key("failure");
        if (failedPath) {
            writer.StartObject();
            writer.Key("path");
            String(writer, *failedPath);
            writer.Key("message");
            String(writer, *message);
            // Empty when the failure came between inputs, since fCurrent was cleared when the last
            // one was completed.
            Lines(writer, "reportLines", fCurrent.ReportLines);
            writer.EndObject();
        } else {
            writer.Null();
        }
        writer.EndObject();
        // Goes straight to the stream after the root object is closed; the wrapper keeps no buffer
        // of its own, so the order holds.
        fOut << '\n';
        fOut.flush();
    }

    std::ostream& fOut;
    std::vector<TInputEntry> fDone;
    TInputEntry fCurrent; // the input under way
};

} // namespace

std::unique_ptr<TCompileReport> MakeJsonReport(std::ostream& out) {
    // The report keeps a reference to the stream, which must outlive it.
    return std::make_unique<TJsonCompileReport>(out);
}

} // namespace quarn
