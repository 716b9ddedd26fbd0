#include "TemporaryFileStream.h"

#include "Errors.h"
#include "SafeFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace quarn {

namespace {

constexpr const char* StoreName = "the compiled store's temporary file";

// Copies move this much at a time: large enough that the system calls cost nothing
// next to the bytes, small enough to stay out of the memory indicators.
constexpr uint64_t CopyBlockSize = 1 << 20;
// copy_file_range moves this much per call, so that a signal or a failure is seen in time.
constexpr uint64_t CopyChunkSize = uint64_t(1) << 30;

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::string TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// The file has no name from the start where the file system supports it; elsewhere it
// gets a unique "DA" name that is removed at once. Either way the descriptor is the
// only way to the file, and closing it (or the process dying) frees it.
int CreateUnnamedFile(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return -1;

    std::string name = dir + "/DAXXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::unlink(name.c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void WriteAllAt(int fd, const uint8_t* data, uint64_t n, uint64_t offset, const std::string& name) {
    while (n > 0) {
        const ssize_t written =
            ::pwrite(fd, data, std::min<uint64_t>(n, CopyBlockSize), off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, "cannot write " + name);
        }
        if (written == 0)
            Fail(ENOSPC, "cannot write " + name);
        data += written;
        offset += uint64_t(written);
        n -= uint64_t(written);
    }
}

void WriteAll(int fd, const uint8_t* data, uint64_t n, const std::string& name) {
    while (n > 0) {
        const ssize_t written = ::write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, "cannot write " + name);
        }
        if (written == 0)
            Fail(ENOSPC, "cannot write " + name);
        data += written;
        n -= uint64_t(written);
    }
}

// Reads up to n bytes at offset; fewer only at the end of the file.
uint64_t ReadAt(int fd, uint8_t* data, uint64_t n, uint64_t offset, const std::string& name) {
    uint64_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, data + got, n - got, off_t(offset + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, "cannot read " + name);
        }
        if (r == 0)
            break;
        got += uint64_t(r);
    }
    return got;
}

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

// Copies up to n bytes from `in` at `from` to `out` at *to (at its file offset when `to`
// is null) inside the kernel, without passing them through this process, and returns how
// many it copied. It stops at the first refusal or failure: the system may not copy this
// way (another file system on older kernels, a file system or kernel without it, a pipe),
// the source may end early, or the target may be full. The block loop that follows does
// the rest where the system refused, and otherwise meets the same failure and reports it
// for the file it concerns, a read of the source or a write of the target.
uint64_t CopyInKernel(int in, uint64_t from, int out, const uint64_t* to, uint64_t n) {
    uint64_t done = 0;
    while (done < n) {
        loff_t inOffset = loff_t(from + done);
        loff_t outOffset = to ? loff_t(*to + done) : 0;
        const ssize_t copied = ::copy_file_range(in, &inOffset, out, to ? &outOffset : nullptr,
                                                 std::min(n - done, CopyChunkSize), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            break;
        done += uint64_t(copied);
    }
    return done;
}

} // namespace

TTemporaryFileStream::TTemporaryFileStream() {
    const std::string dir = TempDirectory();
    fFd = CreateUnnamedFile(dir);
    if (fFd < 0) {
        throw TQuarnError("Unable to create temporary file: " + std::string(std::strerror(errno)) +
                          " (in '" + dir + "')");
    }
    // The umask may have taken bits away; the owner must read and write, nobody else may.
    ::fchmod(fFd, 0600);
}

// Without O_EXCL the unnamed file may be linked into the directory later. It is created
// with 0666 so that the umask and the directory's default ACL give it the bits of any new
// file, which is what it becomes; while it has no name nobody else can open it.
TTemporaryFileStream::TTemporaryFileStream(const std::string& directory) : fDirectory(directory) {
    fFd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fFd < 0) {
        throw TQuarnError("Unable to create temporary file: " + std::string(std::strerror(errno)) +
                          " (in '" + directory + "')");
    }
}

TTemporaryFileStream::~TTemporaryFileStream() {
    if (fFd >= 0)
        ::close(fFd);
}

void TTemporaryFileStream::CommitAs(const std::string& target) {
    if (fDirectory.empty())
        throw TQuarnError("the compiled store's temporary file cannot be named '" + target + "'");
    NameUnnamedFile(fFd, target);
    ::close(fFd); // flushed already: nothing is left to fail
    fFd = -1;
    fPosition = 0;
}

uint64_t TTemporaryFileStream::Size() const {
    struct stat st {};
    if (::fstat(fFd, &st) != 0)
        Fail(errno, std::string("cannot read ") + StoreName);
    return uint64_t(st.st_size);
}

uint64_t TTemporaryFileStream::SeekEnd() {
    fPosition = Size();
    return fPosition;
}

void TTemporaryFileStream::SetSize(uint64_t size) {
    int result;
    do
        result = ::ftruncate(fFd, off_t(size));
    while (result != 0 && errno == EINTR);
    if (result != 0)
        Fail(errno, std::string("cannot resize ") + StoreName);
    if (fPosition > size)
        fPosition = size;
}

uint64_t TTemporaryFileStream::Read(void* data, uint64_t n) {
    const uint64_t got = ReadAt(fFd, static_cast<uint8_t*>(data), n, fPosition, StoreName);
    fPosition += got;
    return got;
}

void TTemporaryFileStream::ReadExact(void* data, uint64_t n) {
    if (Read(data, n) != n)
        throw TQuarnError(std::string("unexpected end of ") + StoreName);
}

void TTemporaryFileStream::Write(const void* data, uint64_t n) {
    WriteAllAt(fFd, static_cast<const uint8_t*>(data), n, fPosition, StoreName);
    fPosition += n;
}

void TTemporaryFileStream::CopyFromFile(int fd, uint64_t from, uint64_t n,
                                        const std::string& name) {
    const uint64_t copied = CopyInKernel(fd, from, fFd, &fPosition, n);
    fPosition += copied;
    from += copied;
    n -= copied;
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(std::min(n, CopyBlockSize));
    while (n > 0) {
        const uint64_t want = std::min(n, CopyBlockSize);
        const uint64_t got = ReadAt(fd, block.get(), want, from, Quoted(name));
        if (got != want)
            throw TQuarnError(Quoted(name) + " ended at offset " + std::to_string(from + got) +
                              ", before its expected size: it changed while it was read");
        Write(block.get(), got);
        from += got;
        n -= got;
    }
}

void TTemporaryFileStream::CopyToFile(int fd, uint64_t from, uint64_t n,
                                      const std::string& name) const {
    const uint64_t copied = CopyInKernel(fFd, from, fd, nullptr, n);
    from += copied;
    n -= copied;
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(std::min(n, CopyBlockSize));
    while (n > 0) {
        const uint64_t want = std::min(n, CopyBlockSize);
        const uint64_t got = ReadAt(fFd, block.get(), want, from, StoreName);
        if (got != want)
            throw TQuarnError(std::string("unexpected end of ") + StoreName);
        WriteAll(fd, block.get(), got, Quoted(name));
        from += got;
        n -= got;
    }
}

void TTemporaryFileStream::Swap(TTemporaryFileStream& other) noexcept {
    std::swap(fFd, other.fFd);
    std::swap(fPosition, other.fPosition);
    std::swap(fDirectory, other.fDirectory);
}

} // namespace quarn
