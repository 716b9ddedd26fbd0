#pragma once
// Writing a file so that what it replaces stays whole until the new content is complete.
#include <cstdint>
#include <string>

namespace quarn {

/// Writes a new file beside `target` and renames it over the target on Commit, after
/// flushing it to disk. Until then an existing target is untouched; if Commit is never
/// reached, the new file is removed. An existing target keeps its permission bits, and
/// a target that is a symbolic link is replaced at the file the link names.
/// Failures of the system are std::system_error naming the target.
class TSafeFileWriter {
  public:
    explicit TSafeFileWriter(std::string target);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    void Write(const void* data, uint64_t size);
    /// The descriptor of the new file, for writers that copy into it themselves.
    int Descriptor() const { return fFd; }
    void Commit();

    const std::string& Target() const { return fTarget; }

  private:
    [[noreturn]] void Fail(int error, const char* what) const;

    std::string fTarget;    // as the user named it
    std::string fFinalPath; // the file that is replaced (the link's target for a link)
    std::string fTempPath;
    int fFd = -1;
    bool fCommitted = false;
};

} // namespace quarn
