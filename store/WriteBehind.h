#pragma once
// Flushing a file to its disk while more is still being written to it.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quarn {

/// Flushes a file that is being written, each time it has grown by some megabytes, on a
/// thread of its own that waits for the disk in the writer's place. The flush that ends
/// the file then finds little left to write, and the device little left to make durable:
/// its wait overlaps the work that wrote the bytes. A help only: what a flush here fails
/// to do, the final flush does, and reports.
class TWriteBehind {
  public:
    /// Flushes the open file `fd`, which must outlive this object, as it grows.
    explicit TWriteBehind(int fd);
    /// Waits for the flush under way, if any.
    ~TWriteBehind();
    TWriteBehind(const TWriteBehind&) = delete;
    TWriteBehind& operator=(const TWriteBehind&) = delete;

    /// The file now has `size` bytes.
    void Grown(uint64_t size);

  private:
    void Run();

    const int fFd;
    std::mutex fMutex;
    std::condition_variable fWake;
    uint64_t fFlushedAt = 0; // the size at the last flush asked for; with fMutex
    bool fFlushWanted = false;
    bool fStopping = false;
    std::thread fThread; // not joinable where no thread could be started
};

} // namespace quarn
