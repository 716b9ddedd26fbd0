#include "WriteBehind.h"

#include <system_error>
#include <unistd.h>

namespace quarn {

namespace {

// A flush each time the file has grown this much: each commits the file system's
// journal, so not much more often.
constexpr uint64_t FlushEvery = uint64_t(8) << 20;
// The thread mostly waits for the disk; what it computes can wait for the others.
constexpr int Niceness = 5;

} // namespace

TWriteBehind::TWriteBehind(int fd) : fFd(fd) {
    try {
        fThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread: the final flush does all, as it would without this.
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
    if (!fThread.joinable())
        return;
    {
        const std::lock_guard lock(fMutex);
        if (size < fFlushedAt + FlushEvery)
            return;
        fFlushedAt = size;
        fFlushWanted = true;
    }
    fWake.notify_one();
}

void TWriteBehind::Run() {
    // On Linux nice sets the priority of the calling thread alone.
    [[maybe_unused]] const int niceness = ::nice(Niceness);
    std::unique_lock lock(fMutex);
    for (;;) {
        fWake.wait(lock, [this] { return fStopping || fFlushWanted; });
        if (fStopping)
            return;
        fFlushWanted = false;
        lock.unlock();
        // Writing the pages alone (sync_file_range) left the device's own cache to the
        // final flush: 75 of its 110 ms on a 172 MB output, against 8 ms after this.
        ::fdatasync(fFd);
        lock.lock();
    }
}

} // namespace quarn
