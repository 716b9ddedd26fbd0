#include "ProgressBar.h"

#include "CompileSummary.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarn {

namespace {

constexpr int BarWidth = 30;
// Before this much of a file is done, or this much time has gone, the time left would be
// a guess from too little: it is not shown.
constexpr double LeastShareForEstimate = 0.01;
constexpr double LeastSecondsForEstimate = 1.0;

std::string Duration(double seconds) {
    const auto s = int64_t(std::ceil(seconds));
    if (s >= 3600)
        return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

} // namespace

TProgressBar::TProgressBar(std::ostream& out, bool enabled)
    : TProgressBar(out, enabled, TSettings{}) {}

TProgressBar::TProgressBar(std::ostream& out, bool enabled, TSettings settings)
    : fOut(out), fEnabled(enabled), fSettings(std::move(settings)) {}

void TProgressBar::Start(std::string name) {
    Clear();
    fName = std::move(name);
    fStarted = fSettings.Clock();
    fDrawnOnce = false;
    fPercent = 0;
}

void TProgressBar::Show(const TByteProgress& progress) {
    if (!fEnabled)
        return;
    const auto now = fSettings.Clock();
    if (fDrawnOnce && now - fDrawn < fSettings.Interval)
        return;
    std::string text = Text(progress, std::chrono::duration<double>(now - fStarted).count());
    if (fShown && text == fText)
        return;
    fText = std::move(text);
    fDrawn = now;
    fDrawnOnce = true;
    fOut << '\r' << fText << "\x1b[K";
    fOut.flush();
    fShown = true;
}

std::string TProgressBar::Text(const TByteProgress& progress, double seconds) {
    const int passes = std::max(progress.Passes, 1);
    const std::string pass =
        passes > 1 ? fmt::format(" pass {}/{}", std::clamp(progress.Pass, 1, passes), passes) : "";
    // The bytes gone through in every pass so far, of those of all passes.
    const double total = double(progress.Total) * passes;
    const double done =
        double(progress.Total) * (std::clamp(progress.Pass, 1, passes) - 1) +
        double(std::min(progress.Done, progress.Total ? progress.Total : progress.Done));
    const double rate = seconds > 0 ? done / seconds : 0;

    // The parts after the bar, the most telling first: on a narrow terminal the last ones
    // go.
    std::vector<std::string> parts;
    int barWidth = 0;
    if (progress.Total == 0) {
        parts.push_back("  " + SizeText(done));
    } else {
        fPercent = std::max(fPercent, std::min(int(done * 100 / total), 100));
        parts.push_back(fmt::format(" {:3}%", fPercent));
        barWidth = BarWidth;
    }
    if (rate > 0)
        parts.push_back("  " + SizeText(rate) + "/s");
    const double share = total > 0 ? done / total : 0;
    if (share >= LeastShareForEstimate && seconds >= LeastSecondsForEstimate && share < 1)
        parts.push_back("  " + Duration(seconds * (1 - share) / share) + " left");
    // Cut to the terminal: the bar narrows first, then the parts after it go, then the name
    // loses its start.
    const int room = fSettings.Columns - 1;
    std::string tail;
    for (const std::string& part : parts)
        if (tail.empty() || int(tail.size() + part.size()) <= room)
            tail += part;
    std::string head = fName + pass;
    const int fixed = int(head.size() + tail.size()) + (barWidth > 0 ? 3 : 0);
    if (barWidth > 0 && fixed + barWidth > room)
        barWidth = std::max(0, room - fixed);
    if (barWidth < 10)
        barWidth = 0;
    const int over = int(head.size() + tail.size()) + (barWidth > 0 ? barWidth + 3 : 0) - room;
    if (over > 0)
        head = over + 3 < int(head.size()) ? "..." + head.substr(size_t(over + 3)) : "";
    if (barWidth == 0)
        return head + tail;
    const int filled = fPercent * barWidth / 100;
    return head + " [" + std::string(size_t(filled), '#') +
           std::string(size_t(barWidth - filled), ' ') + "]" + tail;
}

void TProgressBar::Clear() {
    // The next Show draws again, once the interval since the last draw has gone: a file
    // with many report lines does not redraw the bar after each.
    if (!fShown)
        return;
    fOut << "\r\x1b[K";
    fOut.flush();
    fShown = false;
}

} // namespace quarn
