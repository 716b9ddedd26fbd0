#include "SafeFileWriter.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarn {

namespace {

std::string ResolveLinks(const std::string& target) {
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error)) return target;
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    return error ? target : resolved.string();
}

std::atomic<unsigned> tempCounter{0};

} // namespace

TSafeFileWriter::TSafeFileWriter(std::string target)
    : fTarget(std::move(target)), fFinalPath(ResolveLinks(fTarget)) {
    for (int attempt = 0; fFd < 0; ++attempt) {
        fTempPath = fFinalPath + ".new-" + std::to_string(::getpid()) + "-" +
                    std::to_string(tempCounter++);
        // 0666 lets the umask decide, as for any new file.
        fFd = ::open(fTempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fFd < 0 && (errno != EEXIST || attempt > 100)) Fail(errno, "cannot create");
    }
    struct stat existing {};
    if (::stat(fFinalPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fFd, existing.st_mode & 07777);
}

TSafeFileWriter::~TSafeFileWriter() {
    if (fFd >= 0) ::close(fFd);
    if (!fCommitted) ::unlink(fTempPath.c_str());
}

void TSafeFileWriter::Fail(int error, const char* what) const {
    throw std::system_error(error, std::generic_category(),
                            std::string(what) + " '" + fTarget + "'");
}

void TSafeFileWriter::Write(const void* data, uint64_t size) {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fFd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "cannot write");
        }
        bytes += written;
        size -= uint64_t(written);
    }
}

void TSafeFileWriter::Commit() {
    if (::fsync(fFd) != 0) Fail(errno, "cannot write");
    const int fd = fFd;
    fFd = -1;
    if (::close(fd) != 0) Fail(errno, "cannot write");
    if (::rename(fTempPath.c_str(), fFinalPath.c_str()) != 0) Fail(errno, "cannot replace");
    fCommitted = true;
}

} // namespace quarn
