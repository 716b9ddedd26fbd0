#pragma once
// The compiler's percent on the file progress bar, shown when the window next handles its
// events.
#include <memory>

class QProgressBar;

namespace quarn {

/// Passes percents to a progress bar at the next event handling rather than at once.
/// QProgressBar repaints itself on the spot whenever its text changes, so a hundred
/// percents a chunk cost the window about a tenth of its compiling time in painting that
/// nobody could see between two event handlings. The bar shows the latest percent each
/// time the window handles its events, as it would otherwise.
/// Settle() shows a percent still waiting at once, so that values the load command sets
/// afterwards stay; destroying the feed drops it.
class TProgressFeed {
  public:
    explicit TProgressFeed(QProgressBar* bar);
    ~TProgressFeed();
    TProgressFeed(const TProgressFeed&) = delete;
    TProgressFeed& operator=(const TProgressFeed&) = delete;

    void Set(int percent);
    void Settle();

  private:
    struct TPending; // shared with the queued call, which may outlive the feed
    std::shared_ptr<TPending> fPending;
};

} // namespace quarn
