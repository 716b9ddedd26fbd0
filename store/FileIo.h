#pragma once
// The one layer between the program and the system's file calls: an owning descriptor,
// opening a file to read, and reads, writes and copies that go on where a signal
// interrupted them and say where a file ended early. No other code retries a call.
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace quarn {

/// An open file descriptor, closed when the object goes.
class TFileDescriptor {
  public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) noexcept : fFd(fd) {}
    TFileDescriptor(TFileDescriptor&& other) noexcept : fFd(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    ~TFileDescriptor() { Reset(); }

    int Get() const { return fFd; }
    bool IsOpen() const { return fFd >= 0; }
    /// Gives the descriptor up without closing it.
    int Release() noexcept { return std::exchange(fFd, -1); }
    /// Closes the descriptor held, if any, and holds `fd`. A failure to close is not
    /// heard: a file whose writes must be known to have landed is flushed and closed with
    /// Close first.
    void Reset(int fd = -1) noexcept;
    /// Closes the descriptor now; returns 0, or the error the system gave.
    int Close() noexcept;

  private:
    int fFd = -1;
};

/// How the failures of a file name it: a path in quotes ("cannot read 'town.lmp'"), or
/// for a file that has no name of its own a description as it stands ("cannot write the
/// compiled store's temporary file"). It only views the text, which must outlive it.
class TFileName {
  public:
    TFileName(const std::string& path) : fText(path), fQuoted(true) {}
    static constexpr TFileName Described(std::string_view description) {
        return TFileName(description, false);
    }

    std::string Text() const;

  private:
    constexpr TFileName(std::string_view text, bool quoted) : fText(text), fQuoted(quoted) {}

    std::string_view fText;
    bool fQuoted;
};

/// Throws std::system_error for the system's `error`, with "<what> <name>":
/// "cannot read 'town.lmp': Is a directory".
[[noreturn]] void ThrowFileError(int error, std::string_view what, TFileName name);

/// A file opened to read, with its status taken at opening.
struct TOpenedFile {
    TFileDescriptor Fd;
    struct stat Status {};
};

/// The input name "-": the process's standard input, as the tools of the field take it.
/// A file of that name is read as "./-".
inline constexpr std::string_view StandardInputName = "-";
inline bool IsStandardInput(std::string_view path) {
    return path == StandardInputName;
}

/// Opens `path` to read (O_RDONLY | O_CLOEXEC | `flags`) and takes its status; "-" gives a
/// descriptor of its own on the standard input (`flags` then do not apply). Throws
/// std::system_error "cannot open '<path>'" when it cannot be opened, and "cannot read
/// '<path>'" when its status cannot be taken or it is a directory, which the system opens
/// but refuses to read ("cannot read '<path>': Is a directory").
TOpenedFile OpenToRead(const std::string& path, int flags = 0);

/// A regular file open for reading, for readers that go by its size, which is taken once,
/// at opening. Throws as OpenToRead does (a directory too), and TQuarnError "'<path>' is
/// not a regular file" for any other kind of file: a FIFO or a device has no size to go
/// by (opening does not block on a FIFO).
class TInputFile {
  public:
    explicit TInputFile(std::string path);

    int Descriptor() const { return fFd.Get(); }
    uint64_t Size() const { return fSize; }
    const std::string& Path() const { return fPath; }

  private:
    std::string fPath;
    TFileDescriptor fFd;
    uint64_t fSize = 0;
};

/// Reads up to n bytes at the file's offset in one call: what a pipe has ready, or what
/// is left of a file. Returns how many, 0 at the end. Throws std::system_error "cannot
/// read <name>".
uint64_t ReadSome(int fd, void* data, uint64_t n, TFileName name);

/// Reads n bytes from `offset` on, in as many calls as it takes. Returns how many: fewer
/// than n only where the file ends. Throws std::system_error "cannot read <name>".
uint64_t ReadAt(int fd, void* data, uint64_t n, uint64_t offset, TFileName name);

/// ReadAt for bytes that are known to be there: a file that ends before them changed
/// while it was read, and throws TQuarnError "<name> ended at offset <n>, before its
/// expected size: it changed while it was read".
void ReadExactlyAt(int fd, void* data, uint64_t n, uint64_t offset, TFileName name);

/// Writes n bytes at the file's offset, or from `offset` on, in as many calls as it takes.
/// Throws std::system_error "cannot write <name>"; a call that writes nothing is a full
/// disk (ENOSPC).
void WriteAll(int fd, const void* data, uint64_t n, TFileName name);
void WriteAllAt(int fd, const void* data, uint64_t n, uint64_t offset, TFileName name);

/// Makes the file `size` bytes long, cutting it or extending it with zeros. Throws
/// std::system_error "cannot resize <name>".
void ResizeFile(int fd, uint64_t size, TFileName name);

/// Copies up to n bytes from `in` at `from` to `out` at *to (at its file offset when `to`
/// is null) inside the kernel, without passing them through this process, and returns how
/// many it copied. It stops at the first refusal or failure and says nothing of it: the
/// system may not copy this way (another file system on older kernels, a file system or
/// kernel without it, a pipe), the source may end early, or the target may be full. The
/// caller copies the rest through ReadAt and WriteAll, which meet the same failure and
/// report it for the file it concerns.
uint64_t CopyInKernel(int in, uint64_t from, int out, const uint64_t* to, uint64_t n);

} // namespace quarn
