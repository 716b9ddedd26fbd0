#pragma once
// Writing a file so that what it replaces stays whole until the new content is complete.
#include "store/FileIo.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

/// How an output is written: a regular file, or a name not yet taken, is replaced whole
/// by a new file; a character device (/dev/null), a FIFO or the standard output is
/// written in place.
enum class TOutputPlace { Replaced, InPlace };

/// The output name "-": the process's standard output, whatever it is, as the tools of
/// the field take it. A file of that name is written as "./-".
inline constexpr std::string_view StandardOutputName = "-";
inline bool IsStandardOutput(std::string_view target) {
    return target == StandardOutputName;
}
/// How messages name it.
inline constexpr std::string_view StandardOutputText = "standard output";

/// How `target` is written as an output (every symbolic link followed). Throws TQuarnError
/// for a block device or a socket, which are never written to; a directory fails where it
/// would be replaced ("Is a directory").
TOutputPlace OutputPlaceOf(const std::string& target);

/// Writes a new file beside `target` and renames it over the target on Commit, after
/// flushing it to disk. Until then an existing target is untouched; if Commit is never
/// reached, the new file is removed. An existing target keeps its permission bits, and
/// a target that is a symbolic link, to a file that exists or not, is replaced or made at
/// the file the link names; the link stays. A character device or a FIFO is written in
/// place instead (OutputPlaceOf), and a block device or socket refused; so is the
/// standard output (StandardOutputName), through a descriptor of its own.
/// Failures of the system are std::system_error naming the target (Name()).
class TSafeFileWriter {
  public:
    explicit TSafeFileWriter(std::string target);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    void Write(const void* data, uint64_t size);
    /// The descriptor of the new file, for writers that copy into it themselves.
    int Descriptor() const { return fFd.Get(); }
    void Commit();

    const std::string& Target() const { return fTarget; }
    /// How failures name the output: the target in quotes, or "standard output".
    TFileName Name() const;

  private:
    [[noreturn]] void Fail(int error, const char* what) const;

    std::string fTarget;    // as the user named it
    std::string fFinalPath; // the file that is replaced (the link's target for a link)
    std::string fTempPath;
    TFileDescriptor fFd;
    bool fCommitted = false;
    bool fInPlace = false; // a device or a FIFO, written where it is
};

/// The file that saving to `target` writes: the file a chain of symbolic links ends at
/// (made there when it does not exist yet), else `target`.
std::string SavedFilePath(const std::string& target);
/// The directory of SavedFilePath(target) ("." for a bare name): where the file written
/// beside it goes.
std::string SavedFileDirectory(const std::string& target);

/// Saves an unnamed file (open at `fd`, made with O_TMPFILE without O_EXCL in
/// SavedFileDirectory(target)) as `target` with the promises of TSafeFileWriter, without
/// copying it: it gets the permission bits of an existing target, is flushed to disk, is
/// linked under a name beside the target and renamed over it. Failures are
/// std::system_error naming the target; the name beside it is then removed, an existing
/// target is untouched, and the file is still open and unnamed.
void NameUnnamedFile(int fd, const std::string& target);

} // namespace quarn
