#pragma once
// The progress bar of quarnc on standard error.
#include "store/ByteProgress.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace quarn {

/// A one-line progress bar drawn with carriage returns: how far the current input has got
/// through its bytes, its throughput and the time left ("town.mp [#####     ] 45%
/// 310 MB/s 0:04 left"); for a file read in several passes, which pass; for a pipe, whose
/// size is not known, the bytes and the throughput only. It draws only when enabled (the
/// caller enables it when standard error is a terminal), at most once an interval, and
/// only when the text changes, so a fast file costs a few writes. Its percent never goes
/// back within one input. Report lines on the same terminal call Clear first; the next
/// update draws the bar again.
class TProgressBar {
  public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    struct TSettings {
        /// The shortest time between two draws.
        std::chrono::milliseconds Interval{200};
        /// The width of the terminal: the line is cut to fit, as a wrapped line could not
        /// be drawn over.
        int Columns = 80;
        /// Where the time comes from (tests set their own).
        TClock Clock = [] { return std::chrono::steady_clock::now(); };
    };

    TProgressBar(std::ostream& out, bool enabled);
    TProgressBar(std::ostream& out, bool enabled, TSettings settings);

    bool Enabled() const { return fEnabled; }

    /// Starts the bar of one input: the name is shown beside it; nothing is drawn yet.
    void Start(std::string name);
    /// Moves the bar to where the input's work has got.
    void Show(const TByteProgress& progress);
    /// Takes the bar off its line; the next Show draws it again.
    void Clear();

  private:
    std::string Text(const TByteProgress& progress, double seconds);

    std::ostream& fOut;
    bool fEnabled;
    TSettings fSettings;
    std::string fName;
    std::chrono::steady_clock::time_point fStarted;
    std::chrono::steady_clock::time_point fDrawn;
    bool fShown = false;
    bool fDrawnOnce = false;
    int fPercent = 0;  // the highest shown in this input
    std::string fText; // what the line shows
};

} // namespace quarn
