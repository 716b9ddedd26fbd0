#include "ExportCommand.h"

#include "Command.h"
#include "CommonOptions.h"
#include "compiler/core/CodePage.h"
#include "store/MapWalker.h"
#include "store/SafeFileWriter.h"

#include <CLI/CLI.hpp>
#include <fmt/ostream.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string_view>

namespace quarn {

namespace {

// The stream RapidJSON's Writer puts its characters into: they gather in a block that
// goes to the file whole, so a multi-gigabyte export makes few, large writes.
class TBlockOutput {
  public:
    using Ch = char;

    explicit TBlockOutput(TSafeFileWriter& file)
        : fFile(file), fBlock(std::make_unique_for_overwrite<char[]>(BlockSize)) {}

    void Put(char c) {
        if (fUsed == BlockSize)
            Drain();
        fBlock[fUsed++] = c;
    }
    void Write(std::string_view text) {
        for (const char c : text)
            Put(c);
    }
    // The Writer flushes at the end of every value it completes, that is after every
    // feature; the block goes out only when it is full, or drained at the end.
    void Flush() {}
    void Drain() {
        fFile.Write(fBlock.get(), fUsed);
        fUsed = 0;
    }

  private:
    static constexpr size_t BlockSize = 1 << 20;

    TSafeFileWriter& fFile;
    std::unique_ptr<char[]> fBlock;
    size_t fUsed = 0;
};

using TJsonWriter = rapidjson::Writer<TBlockOutput>;

const char* KindName(uint8_t kind) {
    switch (kind) {
    case rkTownArea:
        return "town_area";
    case rkBuilding:
        return "building";
    case rkNumber:
        return "house_number";
    case rkNumberNear:
        return "house_number_near";
    }
    return "unknown"; // the walker lets no other kind through
}

class TGeoJsonExport {
  public:
    TGeoJsonExport(TBlockOutput& out, const TCodePage& codePage) : fOut(out), fCodePage(codePage) {}

    void Begin(const TMapBounds& bounds) {
        fOut.Write(R"({"type":"FeatureCollection",)");
        // The header of a map that covers no point has no box to give.
        if (bounds != EmptyBounds) {
            fOut.Write(R"("bbox":[)");
            WriteNumber(bounds.Left);
            fOut.Put(',');
            WriteNumber(bounds.Bottom);
            fOut.Put(',');
            WriteNumber(bounds.Right);
            fOut.Put(',');
            WriteNumber(bounds.Top);
            fOut.Write("],");
        }
        fOut.Write(R"("features":[)");
    }

    // One feature a line, so that the file can be looked at and cut with line tools; a
    // fresh writer for each feature checks that it is one complete JSON value.
    void Feature(const TRecordView& record) {
        fOut.Write(fFeatures++ == 0 ? "\n" : ",\n");
        fWriter.Reset(fOut);
        fWriter.StartObject();
        fWriter.Key("type");
        fWriter.String("Feature");
        fWriter.Key("geometry");
        Geometry(record);
        fWriter.Key("properties");
        fWriter.StartObject();
        fWriter.Key("kind");
        fWriter.String(KindName(record.Kind()));
        if (!record.Label().empty()) {
            const std::string label = fCodePage.ToUtf8(record.Label());
            fWriter.Key("label");
            fWriter.String(label.data(), rapidjson::SizeType(label.size()));
        }
        fWriter.EndObject();
        fWriter.EndObject();
    }

    void End() {
        fOut.Write(fFeatures > 0 ? "\n]}\n" : "]}\n");
        fOut.Drain();
    }

    uint64_t Features() const { return fFeatures; }

  private:
    void Geometry(const TRecordView& record) {
        const bool outline = IsOutlineKind(record.Kind());
        fWriter.StartObject();
        fWriter.Key("type");
        if (outline && record.Count() >= 3) {
            // GeoJSON closes a ring by repeating its first position; the format does not.
            fWriter.String("Polygon");
            fWriter.Key("coordinates");
            fWriter.StartArray();
            fWriter.StartArray();
            for (size_t i = 0; i < record.Count(); ++i)
                Position(record.Point(i));
            Position(record.Point(0));
            fWriter.EndArray();
            fWriter.EndArray();
        } else if (!outline && record.Count() == 1) {
            fWriter.String("Point");
            fWriter.Key("coordinates");
            Position(record.Point(0));
        } else {
            // Points that cannot make their kind's geometry (an outline of fewer than 3
            // points, a house number of other than one) still go out, all of them.
            fWriter.String("MultiPoint");
            fWriter.Key("coordinates");
            fWriter.StartArray();
            for (size_t i = 0; i < record.Count(); ++i)
                Position(record.Point(i));
            fWriter.EndArray();
        }
        fWriter.EndObject();
    }

    void Position(TMapPoint point) {
        char text[DegreesTextSize];
        fWriter.StartArray();
        fWriter.RawValue(text, FormatDegrees(point.X, text), rapidjson::kNumberType);
        fWriter.RawValue(text, FormatDegrees(point.Y, text), rapidjson::kNumberType);
        fWriter.EndArray();
    }

    void WriteNumber(int32_t units) {
        char text[DegreesTextSize];
        fOut.Write({text, FormatDegrees(units, text)});
    }

    TBlockOutput& fOut;
    const TCodePage& fCodePage;
    TJsonWriter fWriter;
    uint64_t fFeatures = 0;
};

} // namespace

size_t FormatDegrees(int32_t units, char* out) {
    // A degree is 460800 units and 10^7 / 460800 = 3125 / 144, so the text is the
    // rounded quotient of units * 3125 by 144; int64 holds it for every int32.
    static_assert(int64_t(MapUnitsPerDegree) * 3125 == int64_t(10000000) * 144);
    const int64_t scaled = int64_t(units) * 3125;
    const uint64_t magnitude = (uint64_t(scaled < 0 ? -scaled : scaled) + 72) / 144;
    char* p = out;
    if (scaled < 0 && magnitude > 0)
        *p++ = '-';
    uint64_t whole = magnitude / 10000000, fraction = magnitude % 10000000;
    char digits[4];
    int n = 0;
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (n > 0)
        *p++ = digits[--n];
    *p++ = '.';
    for (int i = 6; i >= 0; --i) {
        p[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    return size_t(p + 7 - out);
}

TExportResult RunExport(const TExportOptions& options) {
    OutputPlaceOf(options.Output); // an output never written to fails before any work
    const TCodePage codePage = TCodePage::FromNumber(options.CodePage.NumberOrDefault());
    const TCompiledMapFile input = OpenCompiledMap(options.Input);
    RefuseOtherContent(input);

    // Written beside the target and renamed over it only when the whole map walked: a
    // malformed map leaves no output, and an existing one stays as it was.
    TSafeFileWriter file(options.Output);
    TBlockOutput out(file);
    TGeoJsonExport geoJson(out, codePage);
    geoJson.Begin(input.Bounds());
    input.WalkWellFormed([&](const TRecordView& record) { geoJson.Feature(record); });
    geoJson.End();
    file.Commit();
    return {geoJson.Features()};
}

namespace {

class TExportCommand final : public TCommand {
  public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* command = app.add_subcommand("export", "Write a compiled map as GeoJSON");
        AddCompiledMapInput(*command, fOptions.Input);
        AddOutputOption(*command, fOptions.Output, "The GeoJSON file to write");
        AddCodePageOption(*command, fOptions.CodePage, TFileCodePage::Refused);
        return command;
    }

    bool Run(const TCommandOutput& output) override {
        const TExportResult result = RunExport(fOptions);
        std::ostream& words = WordsStream(output, fOptions.Output);
        fmt::print(words, "{}: {} features\n", OutputNameOf(fOptions.Output), result.Features);
        return true;
    }

  private:
    TExportOptions fOptions;
};

} // namespace

std::unique_ptr<TCommand> MakeExportCommand() {
    return std::make_unique<TExportCommand>();
}

} // namespace quarn
