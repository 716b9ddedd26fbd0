#pragma once
// The byte stream behind the compiled store: a private temporary file that the system
// deletes when its descriptor closes.
#include "store/FileIo.h"

#include <cstdint>
#include <string>

namespace quarn {

/// A read-write byte stream over a temporary file of its own, with 64-bit sizes and one
/// position. The file is made in TMPDIR (else /tmp) with mode 0600 and has no name while
/// it is open (O_TMPFILE, or a "DA" name unlinked at once), so nobody else can open it and
/// nothing of it survives the process, even one that is killed. A stream made in a given
/// directory instead can become a named file there at the end (CommitAs).
/// The constructor throws TQuarnError "Unable to create temporary file: <reason>"; the
/// other operations throw std::system_error ("... temporary file") when the system fails.
/// Reads and writes go through pread/pwrite at Position(), so Size() is always current;
/// copies between files go through copy_file_range where the system allows it.
class TTemporaryFileStream {
  public:
    TTemporaryFileStream();
    /// A stream whose unnamed file is made in `directory` so that CommitAs can give it a
    /// name there. It needs a file system with unnamed files (O_TMPFILE): elsewhere, and
    /// where the directory cannot hold a new file, it throws TQuarnError "Unable to create
    /// temporary file: <reason> (in '<directory>')". Its mode is that of a new file.
    explicit TTemporaryFileStream(const std::string& directory);
    virtual ~TTemporaryFileStream();
    TTemporaryFileStream(const TTemporaryFileStream&) = delete;
    TTemporaryFileStream& operator=(const TTemporaryFileStream&) = delete;

    uint64_t Size() const;
    uint64_t Position() const { return fPosition; }
    /// Any position is allowed; writing past the end extends the file with zeros.
    void SetPosition(uint64_t position) { fPosition = position; }
    /// Moves the position to the end and returns it.
    uint64_t SeekEnd();
    /// Truncates or extends (with zeros); a position past the new end moves to the end.
    void SetSize(uint64_t size);

    /// Reads up to n bytes at the position, moves past them and returns how many were
    /// read: fewer than n only at the end of the file.
    uint64_t Read(void* data, uint64_t n);
    /// Reads exactly n bytes; throws TQuarnError when the file ends before.
    void ReadExact(void* data, uint64_t n);
    /// Writes n bytes at the position and moves the position past them.
    void Write(const void* data, uint64_t n);

    /// Copies n bytes from the open file `fd`, from its offset `from`, to this stream's
    /// position, in blocks. `name` names that file in errors: a failed read throws
    /// std::system_error, a file ending early throws TQuarnError.
    void CopyFromFile(int fd, uint64_t from, uint64_t n, const std::string& name);
    /// Copies this stream's bytes [from, from + n) to the open file `fd` at its current
    /// offset, in blocks. `name` names that file in errors.
    void CopyToFile(int fd, uint64_t from, uint64_t n, TFileName name) const;

    /// Exchanges the files (and positions) of two streams: substitutes whole content
    /// without copying it back.
    void Swap(TTemporaryFileStream& other) noexcept;

    /// The directory of a stream made to be named, else empty.
    const std::string& NameableIn() const { return fDirectory; }
    /// Makes the file the one saved as `target` without copying it, as TSafeFileWriter
    /// saves (see NameUnnamedFile), and closes the stream, which is then only to be
    /// destroyed. Only a stream made in the directory of the saved file can be named
    /// (TQuarnError otherwise). Throws std::system_error naming `target`; the stream is
    /// then unchanged and the target untouched.
    void CommitAs(const std::string& target);

    /// How failures name the file: "the compiled store's temporary file in '<folder>'".
    TFileName Name() const { return TFileName::Described(fDescription); }

    /// The descriptor, for inspection (tests, fstat).
    int Descriptor() const { return fFd.Get(); }

  private:
    TFileDescriptor fFd;
    uint64_t fPosition = 0;
    std::string fDirectory;
    std::string fDescription; // what Name() views
};

} // namespace quarn
