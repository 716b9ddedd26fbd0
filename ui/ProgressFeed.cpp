/*
 * Holds the latest percent for a progress bar in a state shared with one queued call, so many Set
 * calls before the next event handling cost a single setValue.
 */
#include "ProgressFeed.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>

namespace quarn {

struct TProgressFeed::TPending {
    QPointer<QProgressBar> Bar;
    int Percent = 0;
    bool Waiting = false; // a percent waits and a call to show it is queued
    bool Dropped = false;

    void Show() {
        if (Waiting && !Dropped && Bar)
            Bar->setValue(Percent);
        Waiting = false;
    }
};

TProgressFeed::TProgressFeed(QProgressBar* bar) : fPending(std::make_shared<TPending>()) {
    fPending->Bar = bar;
}

TProgressFeed::~TProgressFeed() {
    fPending->Dropped = true;
}

void TProgressFeed::Set(int percent) {
    fPending->Percent = percent;
    if (fPending->Waiting)
        return;
    fPending->Waiting = true;
    // The copied shared pointer keeps the state alive after the feed is gone; Dropped then stops
    // Show from touching the bar.
    QTimer::singleShot(0, fPending->Bar, [pending = fPending] { pending->Show(); });
}

void TProgressFeed::Settle() {
    fPending->Show();
}

} // namespace quarn
