#pragma once
// The progress bar of quarnc on standard error.
#include <ostream>
#include <string>

namespace quarn {

/// A one-line progress bar drawn with carriage returns. It draws only when enabled (the
/// caller enables it when standard error is a terminal) and only when the percent
/// changes, so a fast file costs a few writes. Report lines on the same terminal call
/// Clear first; the next change of percent draws the bar again.
class TProgressBar {
  public:
    TProgressBar(std::ostream& out, bool enabled) : fOut(out), fEnabled(enabled) {}

    /// Starts the bar of one input: the name is shown beside it; nothing is drawn yet.
    void Start(std::string name);
    /// Moves the bar to `percent` (0 to 100).
    void Update(int percent);
    /// Takes the bar off its line; the percent is forgotten, so any update draws it again.
    void Clear();

  private:
    std::ostream& fOut;
    bool fEnabled;
    bool fShown = false;
    int fPercent = -1;
    std::string fName;
};

} // namespace quarn
