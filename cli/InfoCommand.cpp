#include "InfoCommand.h"

#include "Command.h"
#include "CommonOptions.h"
#include "store/Errors.h"
#include "store/InputFile.h"
#include "store/MapWalker.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace quarn {

namespace {

constexpr double MapUnitsPerDegree = 460800.0;

// What a record may hold that the compiler never writes: each kind is counted, with the
// offset of its first case so that it can be looked at.
enum TOddity {
    odShortOutline,
    odLabelledOutline,
    odNumberPoints,
    odUnlabelledNumber,
    odPadding,
    odOutside,
    odCount
};

constexpr std::array<std::string_view, odCount> OddityTexts = {
    "outlines with fewer than 3 points",
    "outlines with a label",
    "house numbers whose point count is not 1",
    "house numbers without a label",
    "label fields not padded with zero bytes",
    "records with points outside the header's bounds",
};

struct TMapSummary {
    std::array<uint64_t, 256> Kinds{};
    uint64_t Points = 0;
    std::array<uint64_t, odCount> Oddities{};
    std::array<uint64_t, odCount> FirstOddity{};

    void Note(TOddity oddity, uint64_t offset) {
        if (Oddities[oddity]++ == 0) FirstOddity[oddity] = offset;
    }
};

int32_t GetInt32(const uint8_t* in) {
    return static_cast<int32_t>(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                uint32_t(in[3]) << 24);
}

void Inspect(TMapSummary& summary, const TMapBounds& bounds, uint64_t offset, const TRecordHeader& header,
             std::span<const uint8_t> body) {
    ++summary.Kinds[header.Kind];
    summary.Points += header.Count;
    const bool outline = header.Kind == rkTownArea || header.Kind == rkBuilding;
    if (outline && header.Count < 3) summary.Note(odShortOutline, offset);
    if (outline && header.LabelLen > 0) summary.Note(odLabelledOutline, offset);
    if (!outline && header.Count != 1) summary.Note(odNumberPoints, offset);
    if (!outline && header.LabelLen == 0) summary.Note(odUnlabelledNumber, offset);

    const uint8_t* point = body.data();
    for (uint32_t i = 0; i < header.Count; ++i, point += 8) {
        const int32_t x = GetInt32(point), y = GetInt32(point + 4);
        if (x < bounds.Left || x > bounds.Right || y < bounds.Bottom || y > bounds.Top) {
            summary.Note(odOutside, offset);
            break;
        }
    }
    const auto label = body.subspan(8ull * header.Count);
    for (size_t i = header.LabelLen; i < label.size(); ++i) {
        if (label[i] != 0) {
            summary.Note(odPadding, offset);
            break;
        }
    }
}

} // namespace

bool RunInfo(const std::string& path, std::ostream& out) {
    const TInputFile file(path);
    TMapSummary summary;
    // The bounds lead the data; they are read first so that every record can be held
    // against them as it is walked.
    TMapBounds bounds = EmptyBounds;
    if (file.Size() >= BoundsHeaderSize) {
        uint8_t header[BoundsHeaderSize];
        const ssize_t got = ::pread(file.Descriptor(), header, BoundsHeaderSize, 0);
        if (got < 0) throw std::system_error(errno, std::generic_category(), "cannot read '" + path + "'");
        if (got != ssize_t(BoundsHeaderSize))
            throw TQuarnError("'" + path + "' became shorter while it was read");
        bounds = DecodeBounds(header);
    }
    const TMapWalk walk = WalkCompiledFile(
        file.Descriptor(), file.Size(), path, nullptr,
        [&](uint64_t offset, const TRecordHeader& header, std::span<const uint8_t> body) {
            Inspect(summary, bounds, offset, header, body);
        });

    fmt::print(out, "file: {}\nsize: {} bytes\n", path, file.Size());
    if (file.Size() >= BoundsHeaderSize) {
        if (bounds == EmptyBounds) {
            fmt::print(out, "bounds: empty (covers no point)\n");
        } else {
            fmt::print(out, "bounds (map units): left {}, top {}, right {}, bottom {}\n", bounds.Left,
                       bounds.Top, bounds.Right, bounds.Bottom);
            fmt::print(out, "bounds (degrees): left {:.7f}, top {:.7f}, right {:.7f}, bottom {:.7f}\n",
                       bounds.Left / MapUnitsPerDegree, bounds.Top / MapUnitsPerDegree,
                       bounds.Right / MapUnitsPerDegree, bounds.Bottom / MapUnitsPerDegree);
        }
    }
    fmt::print(out, "records: {}\n", walk.RecordCount);
    fmt::print(out, "  town areas (kind 1): {}\n", summary.Kinds[rkTownArea]);
    fmt::print(out, "  buildings (kind 19): {}\n", summary.Kinds[rkBuilding]);
    fmt::print(out, "  house numbers (kind 51): {}\n", summary.Kinds[rkNumber]);
    fmt::print(out, "  house numbers near a cluster (kind 52): {}\n", summary.Kinds[rkNumberNear]);
    fmt::print(out, "points: {}\n", summary.Points);

    bool odd = false;
    for (int i = 0; i < odCount; ++i) {
        if (summary.Oddities[i] == 0) continue;
        if (!odd) fmt::print(out, "oddities:\n");
        odd = true;
        fmt::print(out, "  {} {}, the first at offset {}\n", summary.Oddities[i], OddityTexts[i],
                   summary.FirstOddity[i]);
    }
    if (!odd) fmt::print(out, "oddities: none\n");

    if (walk.WellFormed)
        fmt::print(out, "well-formed\n");
    else
        fmt::print(out, "not well-formed: {} at offset {} (the counts above are of the records before it)\n",
                   walk.FaultReason, walk.FaultOffset);
    return walk.WellFormed;
}


namespace {

class TInfoCommand final : public TCommand {
  public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* command =
            app.add_subcommand("info", "Describe a compiled map and check that it is well-formed");
        AddCompiledMapInput(*command, fPath);
        return command;
    }

    bool Run(const TCommandOutput& output) override { return RunInfo(fPath, output.Out); }

  private:
    std::string fPath;
};

} // namespace

std::unique_ptr<TCommand> MakeInfoCommand() {
    return std::make_unique<TInfoCommand>();
}

} // namespace quarn
