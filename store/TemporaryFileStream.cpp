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

constexpr std::string_view StoreName = "the compiled store's temporary file";

// Failures name the folder of the file, which has no name of its own: a full disk is
// then told where it is full.
std::string DescriptionIn(const std::string& directory) {
    return std::string(StoreName) + " in '" + directory + "'";
}

// Copies move this much at a time: large enough that the system calls cost nothing
// next to the bytes, small enough to stay out of the memory indicators.
constexpr uint64_t CopyBlockSize = 1 << 20;

[[noreturn]] void FailUnexpectedEnd() {
    throw TQuarnError("unexpected end of " + std::string(StoreName));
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

} // namespace

TTemporaryFileStream::TTemporaryFileStream() {
    const std::string dir = TempDirectory();
    fDescription = DescriptionIn(dir);
    fFd.Reset(CreateUnnamedFile(dir));
    if (!fFd.IsOpen()) {
        throw TQuarnError("Unable to create temporary file: " + std::string(std::strerror(errno)) +
                          " (in '" + dir + "')");
    }
    // The umask may have taken bits away; the owner must read and write, nobody else may.
    ::fchmod(fFd.Get(), 0600);
}

// Without O_EXCL the unnamed file may be linked into the directory later. It is created
// with 0666 so that the umask and the directory's default ACL give it the bits of any new
// file, which is what it becomes; while it has no name nobody else can open it.
TTemporaryFileStream::TTemporaryFileStream(const std::string& directory)
    : fDirectory(directory), fDescription(DescriptionIn(directory)) {
    fFd.Reset(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!fFd.IsOpen()) {
        throw TQuarnError("Unable to create temporary file: " + std::string(std::strerror(errno)) +
                          " (in '" + directory + "')");
    }
}

TTemporaryFileStream::~TTemporaryFileStream() = default;

void TTemporaryFileStream::CommitAs(const std::string& target) {
    if (fDirectory.empty())
        throw TQuarnError("the compiled store's temporary file cannot be named '" + target + "'");
    NameUnnamedFile(fFd.Get(), target);
    fFd.Reset(); // flushed already: nothing is left to fail
    fPosition = 0;
}

uint64_t TTemporaryFileStream::Size() const {
    struct stat st {};
    if (::fstat(fFd.Get(), &st) != 0)
        ThrowFileError(errno, "cannot read", Name());
    return uint64_t(st.st_size);
}

uint64_t TTemporaryFileStream::SeekEnd() {
    fPosition = Size();
    return fPosition;
}

void TTemporaryFileStream::SetSize(uint64_t size) {
    ResizeFile(fFd.Get(), size, Name());
    if (fPosition > size)
        fPosition = size;
}

uint64_t TTemporaryFileStream::Read(void* data, uint64_t n) {
    const uint64_t got = ReadAt(fFd.Get(), data, n, fPosition, Name());
    fPosition += got;
    return got;
}

void TTemporaryFileStream::ReadExact(void* data, uint64_t n) {
    if (Read(data, n) != n)
        FailUnexpectedEnd();
}

void TTemporaryFileStream::Write(const void* data, uint64_t n) {
    WriteAllAt(fFd.Get(), data, n, fPosition, Name());
    fPosition += n;
}

void TTemporaryFileStream::CopyFromFile(int fd, uint64_t from, uint64_t n,
                                        const std::string& name) {
    const uint64_t copied = CopyInKernel(fd, from, fFd.Get(), &fPosition, n);
    fPosition += copied;
    from += copied;
    n -= copied;
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(std::min(n, CopyBlockSize));
    while (n > 0) {
        const uint64_t want = std::min(n, CopyBlockSize);
        ReadExactlyAt(fd, block.get(), want, from, name);
        Write(block.get(), want);
        from += want;
        n -= want;
    }
}

void TTemporaryFileStream::CopyToFile(int fd, uint64_t from, uint64_t n, TFileName name) const {
    const uint64_t copied = CopyInKernel(fFd.Get(), from, fd, nullptr, n);
    from += copied;
    n -= copied;
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(std::min(n, CopyBlockSize));
    while (n > 0) {
        const uint64_t want = std::min(n, CopyBlockSize);
        const uint64_t got = ReadAt(fFd.Get(), block.get(), want, from, Name());
        if (got != want)
            FailUnexpectedEnd();
        WriteAll(fd, block.get(), got, name);
        from += got;
        n -= got;
    }
}

void TTemporaryFileStream::Swap(TTemporaryFileStream& other) noexcept {
    std::swap(fFd, other.fFd);
    std::swap(fPosition, other.fPosition);
    std::swap(fDirectory, other.fDirectory);
    std::swap(fDescription, other.fDescription);
}

} // namespace quarn
