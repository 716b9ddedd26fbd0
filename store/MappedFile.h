#pragma once
// A regular file mapped into memory, which survives the file being cut short while it is
// mapped. Touching a mapped page that lies past the file's new end raises SIGBUS, which
// would end the program without a word; here such a page reads as zeros instead and the
// mapping remembers that its file was cut, so the reader can fail the file in words.
#include <cstdint>
#include <string>

namespace quarn {

/// A private, writable mapping of a whole regular file (writes stay in memory).
///
/// While any TMappedFile exists, the process has a SIGBUS handler that knows every live
/// mapping: a fault inside one maps zero-filled memory over that mapping from the faulting
/// page to its end, marks it cut short, and lets the access go on. A fault anywhere else
/// goes on to the handler that was there before (the default ends the program, as ever).
/// The handler is installed once and stays; it is the one piece of process-wide state
/// here, and signals leave no other way.
class TMappedFile {
  public:
    /// Maps the first `size` bytes (> 0) of the open regular file `fd`. Returns a mapping
    /// that holds nothing (Data() null) where the system refuses, so the caller can read
    /// the file another way.
    TMappedFile(int fd, uint64_t size);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    char* Data() const { return fData; }
    uint64_t Size() const { return fSize; }

    /// True once a page of the mapping was found past the end of the file: the file was cut
    /// short while it was mapped, and the bytes from that page on read as zeros.
    bool CutShort() const;

  private:
    char* fData = nullptr;
    uint64_t fSize = 0;
    int fSlot = -1; // where the signal handler finds this mapping
};

} // namespace quarn
