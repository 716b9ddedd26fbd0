#pragma once
// A percent handed to the front end only when it changes: a progress bar redrawn for every
// line or block would cost more than the compile.
#include "compiler/core/CompileOptions.h"

#include <cstdint>

namespace quarn {

/// Shows percents through a TSetProgress (which may be empty), each only when it differs
/// from the one shown last.
class TPercentFeed {
  public:
    explicit TPercentFeed(const TSetProgress& setProgress) : fSetProgress(setProgress) {}

    void Show(int32_t percent) {
        if (percent == fShown)
            return;
        fShown = percent;
        if (fSetProgress)
            fSetProgress(percent);
    }

  private:
    const TSetProgress& fSetProgress;
    int32_t fShown = -1; // none yet
};

} // namespace quarn
