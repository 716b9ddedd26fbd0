#include "WriteBehind.h"

#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quarn {

namespace {

// The last bytes written may be written again soon (a page half filled): the writeback
// stays this far behind the file's end...
constexpr uint64_t Distance = uint64_t(2) << 20;
// ...and goes in runs at least this long, each a call that waits for the disk.
constexpr uint64_t RunBytes = uint64_t(8) << 20;
constexpr uint64_t Page = 4096;
// The thread mostly waits for the disk; what it computes can wait for the others.
constexpr int Niceness = 5;

} // namespace

TWriteBehind::TWriteBehind(int fd) : fFd(fd) {
    try {
        fThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread: the final flush writes everything, as it would without this.
    }
}

TWriteBehind::~TWriteBehind() {
    if (!fThread.joinable())
        return;
    {
        const std::lock_guard lock(fMutex);
        fStopping = true;
    }
    fWake.notify_one();
    fThread.join();
}

void TWriteBehind::Grown(uint64_t size) {
    if (!fThread.joinable() || size < Distance + RunBytes)
        return;
    const uint64_t wanted = (size - Distance) / Page * Page;
    {
        const std::lock_guard lock(fMutex);
        if (wanted < fWanted + RunBytes)
            return;
        fWanted = wanted;
    }
    fWake.notify_one();
}

void TWriteBehind::Run() {
    // On Linux nice sets the priority of the calling thread alone.
    [[maybe_unused]] const int niceness = ::nice(Niceness);
    uint64_t written = 0;
    std::unique_lock lock(fMutex);
    for (;;) {
        fWake.wait(lock, [this, &written] { return fStopping || fWanted > written; });
        if (fStopping)
            return;
        const uint64_t wanted = fWanted;
        lock.unlock();
        // Waiting before and after, so that each run is on the disk before the next is
        // asked for: the final flush then finds at most the last runs unwritten.
        ::sync_file_range(fFd, off_t(written), off_t(wanted - written),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER);
        written = wanted;
        lock.lock();
    }
}

} // namespace quarn
