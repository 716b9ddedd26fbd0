#pragma once
// PollCancel of the load command: lets the window handle its events now and then while a
// file compiles, and tells the compiler when the window is closing.
#include "ui/Platform.h"

#include <chrono>
#include <cstdint>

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
        if (--fCallsToClock == 0)
            LookAtClock();
        return fModalResult == fCancelResult;
    }

    /// What `calls` calls in a row do, for a run of lines with nothing between them: the
    /// clock is looked at as often, and the answer is that of the first call that answers
    /// true, or of the last. A call through std::function for each of millions of lines
    /// costs the compiling thread more than its own work on those lines.
    bool operator()(int64_t calls) {
        while (calls >= fCallsToClock) {
            // The calls before the one that looks at the clock answer as the last one did.
            calls -= fCallsToClock;
            LookAtClock();
            if (fModalResult == fCancelResult)
                return true;
        }
        fCallsToClock -= int(calls);
        return fModalResult == fCancelResult;
    }

  private:
    void LookAtClock() {
        fCallsToClock = ClockEvery;
        if (!fHandled || fPlatform.Now() - fLastHandled >= Interval)
            HandleEvents();
    }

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
