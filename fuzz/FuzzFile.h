#pragma once
// The bytes of one fuzz input as a file that the program's own readers open by path: a
// memory file (memfd) reached through /proc/self/fd, so nothing touches the disk and the
// reader maps it as it maps any regular file.
#include "store/FileIo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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

/// A TFuzzFile also reached under names that end in given suffixes, for readers that tell
/// the format of a file by its name: each name is a symbolic link, in a private folder,
/// to the memory file.
class TNamedFuzzFile {
  public:
    explicit TNamedFuzzFile(std::initializer_list<const char*> suffixes) {
        char folder[] = "/tmp/quarn-fuzz-XXXXXX";
        if (!::mkdtemp(folder)) {
            std::perror("mkdtemp");
            std::abort();
        }
        fFolder = folder;
        for (const char* suffix : suffixes) {
            fNames.push_back(fFolder + "/input" + suffix);
            if (::symlink(fFile.Path().c_str(), fNames.back().c_str()) != 0) {
                std::perror("symlink");
                std::abort();
            }
        }
    }
    ~TNamedFuzzFile() {
        for (const std::string& name : fNames)
            ::unlink(name.c_str());
        ::rmdir(fFolder.c_str());
    }
    TNamedFuzzFile(const TNamedFuzzFile&) = delete;
    TNamedFuzzFile& operator=(const TNamedFuzzFile&) = delete;

    void Set(const uint8_t* data, size_t size) { fFile.Set(data, size); }
    /// The name that ends in the suffix given at `index`.
    const std::string& Path(size_t index) const { return fNames.at(index); }

  private:
    TFuzzFile fFile;
    std::string fFolder;
    std::vector<std::string> fNames;
};

/// Stops the run with a message: libFuzzer keeps the input that led here.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

} // namespace quarn::fuzz
