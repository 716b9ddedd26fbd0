#pragma once
// quarnc render: a picture of a compiled map.
#include "Command.h"
#include "CommonOptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

/// A box in degrees, as --bbox gives it.
struct TRenderBox {
    double Left = 0, Bottom = 0, Right = 0, Top = 0;
};

struct TRenderOptions {
    std::string Input;             // the compiled map (.lmp)
    std::string Output;            // the picture to write (PNG)
    int Size = 1024;               // pixels along the longer side of the picture
    std::optional<TRenderBox> Box; // what to show; the map's bounds when not given
    TCodePageChoice CodePage;      // of the labels; not given: the locale's ANSI code page
};

inline constexpr int MinRenderSize = 16;
inline constexpr int MaxRenderSize = 8192;

/// The colours of the picture, as 0xAARRGGBB.
namespace palette {
inline constexpr uint32_t Background = 0xFFFFFFFF;
inline constexpr uint32_t TownArea = 0xFFF3E5C0;
inline constexpr uint32_t Building = 0xFFB08968;
inline constexpr uint32_t BuildingOutline = 0xFF5E4632;
inline constexpr uint32_t Number = 0xFFD62828;     // a house number that opens a cluster
inline constexpr uint32_t NumberNear = 0xFF1F6FC5; // a house number near one
inline constexpr uint32_t Label = 0xFF202020;
} // namespace palette

struct TRenderResult {
    int Width = 0;
    int Height = 0;
    uint64_t Records = 0; // of the whole map
    uint64_t InBox = 0;   // of them, those whose bounds meet the view's box
};

/// Reads "LEFT,BOTTOM,RIGHT,TOP" in degrees. Returns an empty text when the box is good,
/// else what is wrong with it.
std::string ParseRenderBox(std::string_view text, TRenderBox& box);

/// Draws the compiled map `options.Input` into a PNG picture at `options.Output`, in one
/// pass over its records: town areas filled light, buildings darker with a thin outline,
/// house numbers as dots (a cluster's opening number and the numbers near it in two
/// colours) with their labels where no other label or dot is in the way. The view is the
/// box given or the map's bounds with a small margin; the picture is `options.Size`
/// pixels along its longer side, a degree of longitude drawn shorter than one of
/// latitude by the cosine of the middle latitude.
///
/// Needs no display: it starts an off-screen Qt application when none is running. Throws
/// as RunExport does for a malformed map, an unknown code page or a file that cannot be
/// read or written; the output is then not written.
TRenderResult RunRender(const TRenderOptions& options);

/// quarnc render's options, parsed into Options(): the part of the command that quarnc,
/// which runs quarnc-render to draw, and quarnc-render have in common.
class TRenderCommandLine : public TCommand {
  public:
    CLI::App* Register(CLI::App& app) override;

  protected:
    const TRenderOptions& Options() const { return fOptions; }

  private:
    TRenderOptions fOptions;
};

/// quarnc-render's command: draws with RunRender and says what it wrote.
std::unique_ptr<TCommand> MakeRenderDrawingCommand();

} // namespace quarn
