#include "ProgressBar.h"

#include <algorithm>

namespace quarn {

namespace {

constexpr int BarWidth = 40;

} // namespace

void TProgressBar::Start(std::string name) {
    Clear();
    fName = std::move(name);
}

void TProgressBar::Update(int percent) {
    if (!fEnabled)
        return;
    percent = std::clamp(percent, 0, 100);
    if (percent == fPercent)
        return;
    fPercent = percent;
    const int filled = percent * BarWidth / 100;
    fOut << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(BarWidth - filled), ' ')
         << "] " << percent << "% " << fName << "\x1b[K";
    fOut.flush();
    fShown = true;
}

void TProgressBar::Clear() {
    fPercent = -1;
    if (!fShown)
        return;
    fOut << "\r\x1b[K";
    fOut.flush();
    fShown = false;
}

} // namespace quarn
