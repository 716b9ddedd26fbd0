#include "SafeFileWriter.h"

#include "store/Errors.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarn {

namespace {

// The file that a chain of symbolic links ends at, whether it exists or not: a link to a
// file not yet made leads to where that file is to be made. A chain that does not end
// within the system's own bound is left as it is, for the calls on it to fail.
std::string ResolveLinks(const std::string& target) {
    namespace fs = std::filesystem;
    fs::path path = target;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(path, error))
            return path.string();
        const fs::path link = fs::read_symlink(path, error);
        if (error)
            return path.string();
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return target;
}

// What an existing output that is never written to is, for the message that refuses it.
const char* SpecialKindOf(mode_t mode) {
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no regular file";
}

std::atomic<unsigned> tempCounter{0};

std::string PathBeside(const std::string& finalPath) {
    return finalPath + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter++);
}

[[noreturn]] void FailFor(const std::string& target, int error, const char* what) {
    ThrowFileError(error, what, target);
}

// Gives the unnamed file at `fd` the new name `path`: through its /proc link, which needs
// no privilege, or where /proc is not mounted through AT_EMPTY_PATH (which many kernels
// allow only with CAP_DAC_READ_SEARCH). Returns 0 or the error.
int LinkUnnamedFile(int fd, const std::string& path) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return error;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

} // namespace

TOutputPlace OutputPlaceOf(const std::string& target) {
    // The standard output is what the caller of the process made it: a terminal, a pipe,
    // a socket or a file opened by the shell, each written as it stands.
    if (IsStandardOutput(target))
        return TOutputPlace::InPlace;
    // stat follows every link, those of /proc too ("/dev/stdout" to a pipe has no path).
    // A directory is left to the rename, which refuses it in the system's words ("Is a
    // directory").
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return TOutputPlace::Replaced;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return TOutputPlace::InPlace;
    throw TQuarnError("cannot write '" + target + "': it is " + SpecialKindOf(st.st_mode) +
                      ", not a file to write to");
}

std::string SavedFilePath(const std::string& target) {
    return ResolveLinks(target);
}

std::string SavedFileDirectory(const std::string& target) {
    const auto directory = std::filesystem::path(SavedFilePath(target)).parent_path();
    return directory.empty() ? std::string(".") : directory.string();
}

void NameUnnamedFile(int fd, const std::string& target) {
    const std::string finalPath = ResolveLinks(target);
    struct stat existing {};
    if (::stat(finalPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(fd, existing.st_mode & 07777) != 0)
        FailFor(target, errno, "cannot write");
    // Flushed before it has any name, so that no name ever shows a file in part on disk.
    if (::fsync(fd) != 0)
        FailFor(target, errno, "cannot write");
    std::string tempPath;
    for (int attempt = 0;; ++attempt) {
        tempPath = PathBeside(finalPath);
        const int error = LinkUnnamedFile(fd, tempPath);
        if (error == 0)
            break;
        if (error != EEXIST || attempt > 100)
            FailFor(target, error, "cannot create");
    }
    if (::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        FailFor(target, error, "cannot replace");
    }
}

TSafeFileWriter::TSafeFileWriter(std::string target)
    : fTarget(std::move(target)), fFinalPath(ResolveLinks(fTarget)) {
    if (OutputPlaceOf(fTarget) == TOutputPlace::InPlace) {
        // A device or a pipe takes the bytes as they come: there is nothing to replace, and
        // replacing it would put a file where the system keeps its device. A FIFO waits
        // here for its reader.
        fInPlace = true;
        if (IsStandardOutput(fTarget))
            fFd.Reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
        else
            fFd.Reset(::open(fTarget.c_str(), O_WRONLY | O_CLOEXEC));
        if (!fFd.IsOpen())
            Fail(errno, "cannot open");
        return;
    }
    for (int attempt = 0; !fFd.IsOpen(); ++attempt) {
        fTempPath = PathBeside(fFinalPath);
        // 0666 lets the umask decide, as for any new file.
        fFd.Reset(::open(fTempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fFd.IsOpen() && (errno != EEXIST || attempt > 100))
            Fail(errno, "cannot create");
    }
    struct stat existing {};
    if (::stat(fFinalPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fFd.Get(), existing.st_mode & 07777);
}

TSafeFileWriter::~TSafeFileWriter() {
    fFd.Reset();
    if (!fCommitted && !fInPlace)
        ::unlink(fTempPath.c_str());
}

TFileName TSafeFileWriter::Name() const {
    if (IsStandardOutput(fTarget))
        return TFileName::Described(StandardOutputText);
    return fTarget;
}

void TSafeFileWriter::Fail(int error, const char* what) const {
    ThrowFileError(error, what, Name());
}

void TSafeFileWriter::Write(const void* data, uint64_t size) {
    WriteAll(fFd.Get(), data, size, Name());
}

void TSafeFileWriter::Commit() {
    if (fInPlace) {
        // Neither a device nor a pipe can be flushed to a disk.
        if (const int error = fFd.Close(); error != 0)
            Fail(error, "cannot write");
        fCommitted = true;
        return;
    }
    if (::fsync(fFd.Get()) != 0)
        Fail(errno, "cannot write");
    if (const int error = fFd.Close(); error != 0)
        Fail(error, "cannot write");
    if (::rename(fTempPath.c_str(), fFinalPath.c_str()) != 0)
        Fail(errno, "cannot replace");
    fCommitted = true;
}

} // namespace quarn
