#pragma once
// The operations of the compiled store: merging compile buffers and compiled files into
// it, substituting it, and saving it. The store is a compiled map (bounds header, then
// records) in a TTemporaryFileStream; every operation either completes or leaves the
// store byte for byte as it was and rethrows.
#include "store/ByteProgress.h"
#include "store/MapFormat.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quarn {

class TMemoryStream;
class TTemporaryFileStream;
class TStoreRollback;

/// Makes `store` the empty compiled map: exactly the 16 bytes of EmptyBounds.
/// Throws std::system_error when the file cannot be written.
void InitCompiledStore(TTemporaryFileStream& store);

/// The bounds in the store's header. Throws TQuarnError for a store shorter than 16
/// bytes, std::system_error when it cannot be read.
TMapBounds StoreBounds(TTemporaryFileStream& store);

/// Merges a compiled buffer (header at offset 0, records after) into the store: the
/// store's header becomes UnionBounds(buffer's, store's) and the buffer's records are
/// appended; then the buffer is emptied and its memory released. A buffer of 16 bytes or
/// less is left alone and the store unchanged. On failure (std::system_error, e.g. a full
/// disk) the store is restored, the buffer unchanged, and the error rethrown.
void AppendCompiledBuffer(TMemoryStream& buffer, TTemporaryFileStream& store);

/// AppendCompiledBuffer in pieces, for a compile buffer that is still being filled: its
/// records move to the store while the file is compiled, so the buffer never holds more
/// than what was written since the last move. Until Finish the store's header is as it
/// was; when the append goes without Finish (the file failed), the store is cut back to
/// what it was before the first move. On a failure to write (std::system_error) the
/// store is likewise restored, the buffer unchanged, and the error rethrown.
class TStoreAppend {
  public:
    explicit TStoreAppend(TTemporaryFileStream& store);
    ~TStoreAppend();
    TStoreAppend(const TStoreAppend&) = delete;
    TStoreAppend& operator=(const TStoreAppend&) = delete;

    /// Moves the records in the buffer (all its bytes after the first 16) to the end of
    /// the store. The buffer keeps its first 16 bytes, its position is their end, and it
    /// keeps its memory for the records to come.
    void TakeRecords(TMemoryStream& buffer);
    /// The bytes of records moved so far.
    uint64_t Moved() const { return fMoved; }
    /// Moves the rest of the records and makes the store's header the union of its bounds
    /// and those in the buffer's header: AppendCompiledBuffer of everything the buffer
    /// held since the append began. When no record was ever written (a buffer of 16 bytes
    /// or less and nothing moved) the store and the buffer are left alone; else the buffer
    /// is emptied and its memory released. The append is then over.
    void Finish(TMemoryStream& buffer);

  private:
    bool Move(const TMemoryStream& buffer); // false when there was nothing to move

    TTemporaryFileStream& fStore;
    std::unique_ptr<TStoreRollback> fRollback; // from the first move on
    uint64_t fMoved = 0;
};

/// Checks the compiled map file at `path` without reading it whole, then merges it into
/// the store like a compile buffer (header union, records appended). Returns the file's
/// size. A file that does not walk from its header exactly to its end throws TFormatError
/// "<path>: not a well-formed compiled map: <reason> at offset <n>" before the store is
/// touched; a file that cannot be opened or read (a directory too), or a store that cannot
/// be written, throws std::system_error (a file of another kind, such as a FIFO:
/// TQuarnError), and the store is restored.
/// `showBytes`, when given, follows the copy of the records.
uint64_t AddCompiledFile(const std::string& path, TTemporaryFileStream& store,
                         const TShowBytes& showBytes = {});

/// Checks the compiled map file at `path` as AddCompiledFile does, then makes the store a
/// byte-for-byte copy of it. The new content is written to a new temporary file first,
/// so any failure (same errors as AddCompiledFile, or TQuarnError when the temporary
/// file cannot be made) leaves the store as it was.
void ReplaceWithCompiledFile(const std::string& path, TTemporaryFileStream& store);

/// Copies the whole store to `path` through a file written beside it, flushed and renamed
/// over it: an existing file is replaced without a question but stays whole until the
/// copy is complete, keeps its permission bits, and a symbolic link is saved through.
/// Throws std::system_error naming `path`; the new file is then removed.
void SaveCompiledStore(TTemporaryFileStream& store, const std::string& path);

/// A new store, holding EmptyBounds, for a run that ends with CommitCompiledStore(path).
/// Where the file system of SavedFileDirectory(path) has unnamed files it is made there,
/// so that the commit names it instead of copying it; where not, or where that directory
/// cannot hold a new file (missing, read-only, no room), it is a temporary file in TMPDIR
/// like any store, and the commit's copy then meets the fault. Throws TQuarnError when no
/// temporary file can be made at all, std::system_error when it cannot be written.
std::unique_ptr<TTemporaryFileStream> CreateCompiledStoreFor(const std::string& path);

/// Saves the store as `path` with the promises and errors of SaveCompiledStore, and gives
/// it up. A store made by CreateCompiledStoreFor(path) in the directory of the saved file
/// becomes that file, without a copy; any other store is copied, as SaveCompiledStore does.
/// After success the store is closed (only to be destroyed); after a failure the target
/// and the store are as they were and nothing is left beside the target.
void CommitCompiledStore(TTemporaryFileStream& store, const std::string& path);

} // namespace quarn
