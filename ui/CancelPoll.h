#pragma once
// PollCancel of the load command: lets the window handle its events now and then while a
// file compiles, and tells the compiler when the window is closing.
#include "ui/Platform.h"

#include <chrono>

namespace quarn {

/// The compiler calls it after every ordinary line, millions of times a second, so a call
/// costs a count and a look at the modal result, and every ClockEvery-th call a look at the
/// clock; pending window events are handled when Interval has passed since they were last
/// handled, and at the first call after Restart(), so that the lines of a file that has
/// just started are painted at once. Answers true once the window's modal result is the
/// cancel value, which every close request sets.
class TCancelPoll {
  public:
    /// Often enough for the window to repaint, move and close smoothly.
    static constexpr std::chrono::milliseconds Interval{20};
    /// Reading the clock costs as much as the compiler spends on a short line; one look
    /// in 16 calls makes it a small share, and 16 lines pass in microseconds (16 compiled
    /// sections of the largest kind in milliseconds).
    static constexpr int ClockEvery = 16;

    TCancelPoll(TPlatform& platform, const int& modalResult, int cancelResult)
        : fPlatform(platform), fModalResult(modalResult), fCancelResult(cancelResult) {}

    /// The next call handles the pending events whatever the clock says.
    void Restart() {
        fHandled = false;
        fCallsToClock = 1;
    }

    bool operator()() {
        if (--fCallsToClock == 0) {
            fCallsToClock = ClockEvery;
            if (!fHandled || fPlatform.Now() - fLastHandled >= Interval)
                HandleEvents();
        }
        return fModalResult == fCancelResult;
    }

  private:
    void HandleEvents() {
        fPlatform.ProcessMessages();
        // Measured after the events: however long they took, the compiler gets the next
        // Interval to itself.
        fLastHandled = fPlatform.Now();
        fHandled = true;
    }

    TPlatform& fPlatform;
    const int& fModalResult;
    const int fCancelResult;
    bool fHandled = false;
    int fCallsToClock = 1;
    TPlatform::TClock::time_point fLastHandled{};
};

} // namespace quarn
