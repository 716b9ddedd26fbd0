#include "FileIo.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quarn {

namespace {

// The most one call reads or writes: a count that ssize_t holds on every system, and a
// call short enough that a signal or a failure is seen in time.
constexpr uint64_t MaxTransfer = uint64_t(1) << 30;

size_t Transfer(uint64_t n) {
    return size_t(std::min(n, MaxTransfer));
}

} // namespace

void TFileDescriptor::Reset(int fd) noexcept {
    if (fFd >= 0)
        ::close(fFd);
    fFd = fd;
}

int TFileDescriptor::Close() noexcept {
    // The descriptor is gone whatever close says, so it is never closed twice.
    const int fd = Release();
    return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

std::string TFileName::Text() const {
    // Appended rather than "'" + text: GCC 12 at -O3 with fortify takes the operator's
    // inlined copy for an overlap (-Wrestrict, a false alarm).
    return fQuoted ? std::string("'").append(fText).append("'") : std::string(fText);
}

void ThrowFileError(int error, std::string_view what, TFileName name) {
    throw std::system_error(error, std::generic_category(), std::string(what) + " " + name.Text());
}

TOpenedFile OpenToRead(const std::string& path, int flags) {
    TOpenedFile file;
    if (IsStandardInput(path))
        file.Fd.Reset(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    else
        file.Fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
    if (!file.Fd.IsOpen())
        ThrowFileError(errno, "cannot open", path);
    if (::fstat(file.Fd.Get(), &file.Status) != 0)
        ThrowFileError(errno, "cannot read", path);
    if (S_ISDIR(file.Status.st_mode))
        ThrowFileError(EISDIR, "cannot read", path);
    return file;
}

TInputFile::TInputFile(std::string path) : fPath(std::move(path)) {
    TOpenedFile file = OpenToRead(fPath, O_NONBLOCK);
    if (!S_ISREG(file.Status.st_mode))
        throw TQuarnError("'" + fPath + "' is not a regular file");
    fFd = std::move(file.Fd);
    fSize = uint64_t(file.Status.st_size);
}

uint64_t ReadSome(int fd, void* data, uint64_t n, TFileName name) {
    for (;;) {
        const ssize_t got = ::read(fd, data, Transfer(n));
        if (got >= 0)
            return uint64_t(got);
        if (errno != EINTR)
            ThrowFileError(errno, "cannot read", name);
    }
}

uint64_t ReadAt(int fd, void* data, uint64_t n, uint64_t offset, TFileName name) {
    auto* bytes = static_cast<uint8_t*>(data);
    uint64_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, bytes + done, Transfer(n - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError(errno, "cannot read", name);
        }
        if (got == 0)
            break;
        done += uint64_t(got);
    }
    return done;
}

void ReadExactlyAt(int fd, void* data, uint64_t n, uint64_t offset, TFileName name) {
    const uint64_t got = ReadAt(fd, data, n, offset, name);
    if (got != n)
        throw TQuarnError(name.Text() + " ended at offset " + std::to_string(offset + got) +
                          ", before its expected size: it changed while it was read");
}

namespace {

// Writes n bytes by calls of `write(bytes, count, done)`, one write or pwrite of `count`
// bytes when `done` are written, going on after an interruption. A write that takes
// nothing is a full disk.
template <class TWriteCall>
void WriteInFull(const void* data, uint64_t n, TFileName name, TWriteCall write) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < n) {
        const ssize_t written = write(bytes + done, Transfer(n - done), done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError(errno, "cannot write", name);
        }
        if (written == 0)
            ThrowFileError(ENOSPC, "cannot write", name);
        done += uint64_t(written);
    }
}

} // namespace

void WriteAll(int fd, const void* data, uint64_t n, TFileName name) {
    WriteInFull(data, n, name, [fd](const uint8_t* bytes, size_t count, uint64_t) {
        return ::write(fd, bytes, count);
    });
}

void WriteAllAt(int fd, const void* data, uint64_t n, uint64_t offset, TFileName name) {
    WriteInFull(data, n, name, [fd, offset](const uint8_t* bytes, size_t count, uint64_t done) {
        return ::pwrite(fd, bytes, count, off_t(offset + done));
    });
}

void ResizeFile(int fd, uint64_t size, TFileName name) {
    while (::ftruncate(fd, off_t(size)) != 0) {
        if (errno != EINTR)
            ThrowFileError(errno, "cannot resize", name);
    }
}

uint64_t CopyInKernel(int in, uint64_t from, int out, const uint64_t* to, uint64_t n) {
    uint64_t done = 0;
    while (done < n) {
        loff_t inOffset = loff_t(from + done);
        loff_t outOffset = to ? loff_t(*to + done) : 0;
        const ssize_t copied =
            ::copy_file_range(in, &inOffset, out, to ? &outOffset : nullptr, Transfer(n - done), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            break;
        done += uint64_t(copied);
    }
    return done;
}

} // namespace quarn
