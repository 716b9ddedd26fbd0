#pragma once
// The bytes of one fuzz input as a file that the program's own readers open by path: a
// memory file (memfd) reached through /proc/self/fd, so nothing touches the disk and the
// reader maps it as it maps any regular file.
#include "store/FileIo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace quarn::fuzz {

class TFuzzFile {
  public:
    TFuzzFile() {
        fFd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fFd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        fPath = "/proc/self/fd/" + std::to_string(fFd);
    }

    /// Makes the file hold exactly these bytes. A failure ends the run (std::system_error).
    void Set(const uint8_t* data, size_t size) {
        ResizeFile(fFd, 0, fPath);
        WriteAllAt(fFd, data, size, 0, fPath);
    }

    const std::string& Path() const { return fPath; }

  private:
    int fFd = -1;
    std::string fPath;
};

/// Stops the run with a message: libFuzzer keeps the input that led here.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

} // namespace quarn::fuzz
