#pragma once
// Writing a file's bytes to its disk while more are still being written after them.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quarn {

/// Sends the bytes of a file that is being written to its disk on a thread of its own, a
/// few megabytes behind the writer, so that the flush that ends the file has little left
/// to write and its wait for the disk overlaps the work that wrote the bytes. A hint only:
/// where the system cannot write a range early, the final flush writes it and reports
/// what fails.
class TWriteBehind {
  public:
    /// Writes behind the writer of the open file `fd`, which must outlive this object.
    explicit TWriteBehind(int fd);
    /// Waits for the range being written back, if any.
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
    uint64_t fWanted = 0; // bytes [0, fWanted) are to be written back; with fMutex
    bool fStopping = false;
    std::thread fThread; // not joinable where no thread could be started
};

} // namespace quarn
