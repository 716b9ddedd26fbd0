/*
 * Opens a regular file for reading, takes its size once and holds the descriptor until the object
 * goes.
 */
#include "InputFile.h"

#include "Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarn {

TInputFile::TInputFile(std::string path) : fPath(std::move(path)) {
    fFd = ::open(fPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fFd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open '" + fPath + "'");
    struct stat st {};
    if (::fstat(fFd, &st) != 0) {
        // close may change errno, so the error is copied first. The destructor does not run when
        // the constructor throws, so each failure after open closes the descriptor itself.
        const int error = errno;
        ::close(fFd);
        throw std::system_error(error, std::generic_category(), "cannot read '" + fPath + "'");
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fFd);
        throw TQuarnError("'" + fPath + "' is not a regular file");
    }
    fSize = uint64_t(st.st_size);
}

TInputFile::~TInputFile() {
    // A moved-from object holds -1.
    if (fFd >= 0)
        ::close(fFd);
}

} // namespace quarn
