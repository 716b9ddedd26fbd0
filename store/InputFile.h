#pragma once
// A file opened for reading by descriptor, for readers that stream it in blocks.
#include <cstdint>
#include <string>
#include <utility>

namespace quarn {

/// A regular file open for reading, closed when the object goes. Its size is taken once,
/// at opening. Throws std::system_error naming the file when it cannot be opened, and
/// TQuarnError when it is no regular file (a FIFO or a device has no size to go by;
/// opening does not block on a FIFO).
class TInputFile {
  public:
    explicit TInputFile(std::string path);
    ~TInputFile();
    TInputFile(TInputFile&& other) noexcept
        : fPath(std::move(other.fPath)), fFd(std::exchange(other.fFd, -1)), fSize(other.fSize) {}
    TInputFile& operator=(const TInputFile&) = delete;

    int Descriptor() const { return fFd; }
    uint64_t Size() const { return fSize; }
    const std::string& Path() const { return fPath; }

  private:
    std::string fPath;
    int fFd = -1;
    uint64_t fSize = 0;
};

} // namespace quarn
