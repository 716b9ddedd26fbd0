#include "CompiledStore.h"

#include "Errors.h"
#include "MapWalker.h"
#include "MemoryStream.h"
#include "SafeFileWriter.h"
#include "TemporaryFileStream.h"

#include <algorithm>
#include <string>

namespace quarn {

namespace {

void WriteStoreBounds(TTemporaryFileStream& store, const TMapBounds& bounds) {
    uint8_t bytes[BoundsHeaderSize];
    EncodeBounds(bounds, bytes);
    store.SetPosition(0);
    store.Write(bytes, BoundsHeaderSize);
}

// A compiled file opened for reading and already checked: it walks from its header
// exactly to its end.
TCompiledMapFile CheckedCompiledMap(const std::string& path) {
    TCompiledMapFile file = OpenCompiledMap(path);
    file.WalkWellFormed();
    return file;
}

} // namespace

// Remembers the store's size, header and position; unless Keep() is called, puts them
// back when it goes. Cutting the file back to its old size and rewriting 16 bytes that
// already exist needs no new disk space, so the rollback works on a full disk too.
class TStoreRollback {
  public:
    explicit TStoreRollback(TTemporaryFileStream& store)
        : fStore(store), fSize(store.Size()), fPosition(store.Position()) {
        if (fSize < BoundsHeaderSize)
            throw TQuarnError("the compiled store holds no bounds header (" +
                              std::to_string(fSize) + " bytes)");
        fStore.SetPosition(0);
        fStore.ReadExact(fHeader, BoundsHeaderSize);
        fStore.SetPosition(fPosition);
    }
    ~TStoreRollback() {
        if (fKept)
            return;
        try {
            fStore.SetSize(fSize);
            fStore.SetPosition(0);
            fStore.Write(fHeader, BoundsHeaderSize);
        } catch (...) {
            // The first failure is the one the caller needs to hear about.
        }
        fStore.SetPosition(fPosition);
    }
    TStoreRollback(const TStoreRollback&) = delete;
    TStoreRollback& operator=(const TStoreRollback&) = delete;

    uint64_t Size() const { return fSize; }
    TMapBounds Bounds() const { return DecodeBounds(fHeader); }
    void Keep() { fKept = true; }

  private:
    TTemporaryFileStream& fStore;
    uint64_t fSize;
    uint64_t fPosition;
    uint8_t fHeader[BoundsHeaderSize];
    bool fKept = false;
};

void InitCompiledStore(TTemporaryFileStream& store) {
    store.SetSize(0);
    WriteStoreBounds(store, EmptyBounds);
}

TMapBounds StoreBounds(TTemporaryFileStream& store) {
    const uint64_t position = store.Position();
    if (store.Size() < BoundsHeaderSize)
        throw TQuarnError("the compiled store holds no bounds header (" +
                          std::to_string(store.Size()) + " bytes)");
    uint8_t bytes[BoundsHeaderSize];
    store.SetPosition(0);
    store.ReadExact(bytes, BoundsHeaderSize);
    store.SetPosition(position);
    return DecodeBounds(bytes);
}

void AppendCompiledBuffer(TMemoryStream& buffer, TTemporaryFileStream& store) {
    TStoreAppend append(store);
    append.Finish(buffer);
}

TStoreAppend::TStoreAppend(TTemporaryFileStream& store) : fStore(store) {}

TStoreAppend::~TStoreAppend() = default;

void TStoreAppend::TakeRecords(TMemoryStream& buffer) {
    if (Move(buffer))
        buffer.SetSize(BoundsHeaderSize);
}

bool TStoreAppend::Move(const TMemoryStream& buffer) {
    if (buffer.Size() <= BoundsHeaderSize)
        return false;
    if (!fRollback)
        fRollback = std::make_unique<TStoreRollback>(fStore);
    const auto bytes = buffer.Bytes();
    const uint64_t n = bytes.size() - BoundsHeaderSize;
    fStore.SetPosition(fRollback->Size() + fMoved);
    try {
        fStore.Write(bytes.data() + BoundsHeaderSize, n);
    } catch (...) {
        fRollback.reset(); // puts the store back as it was before the first move
        fMoved = 0;
        throw;
    }
    fMoved += n;
    return true;
}

// The records go in before the header changes, so that until the last write the header
// still describes what was there before.
void TStoreAppend::Finish(TMemoryStream& buffer) {
    if (buffer.Size() < BoundsHeaderSize || (fMoved == 0 && buffer.Size() == BoundsHeaderSize))
        return;
    Move(buffer);
    const uint64_t end = fStore.Position();
    WriteStoreBounds(fStore, UnionBounds(DecodeBounds(buffer.Bytes().data()), fRollback->Bounds()));
    fStore.SetPosition(end);
    fRollback->Keep();
    fRollback.reset();
    buffer.Clear();
}

uint64_t AddCompiledFile(const std::string& path, TTemporaryFileStream& store,
                         const TShowBytes& showBytes) {
    const TCompiledMapFile file = CheckedCompiledMap(path);
    TStoreRollback rollback(store);
    store.SetPosition(rollback.Size());
    // In pieces only so that a front end can show the copy going on.
    constexpr uint64_t Piece = uint64_t(64) << 20;
    for (uint64_t from = BoundsHeaderSize; from < file.Size();) {
        const uint64_t n = std::min(Piece, file.Size() - from);
        store.CopyFromFile(file.Descriptor(), from, n, path);
        from += n;
        if (showBytes)
            showBytes({from, file.Size()});
    }
    const uint64_t end = store.Position();
    WriteStoreBounds(store, UnionBounds(file.Bounds(), rollback.Bounds()));
    store.SetPosition(end);
    rollback.Keep();
    return file.Size();
}

void ReplaceWithCompiledFile(const std::string& path, TTemporaryFileStream& store) {
    const TCompiledMapFile file = CheckedCompiledMap(path);
    TTemporaryFileStream fresh;
    fresh.CopyFromFile(file.Descriptor(), 0, file.Size(), path);
    store.Swap(fresh);
    // `fresh` now holds the old content, which goes with it.
}

void SaveCompiledStore(TTemporaryFileStream& store, const std::string& path) {
    TSafeFileWriter out(path);
    store.CopyToFile(out.Descriptor(), 0, store.Size(), out.Name());
    out.Commit();
}

std::unique_ptr<TTemporaryFileStream> CreateCompiledStoreFor(const std::string& path) {
    std::unique_ptr<TTemporaryFileStream> store;
    // A device or a FIFO is written in place: a store beside it (in /dev, say) could never
    // take its name. An output that is never written to fails here, before any work.
    if (OutputPlaceOf(path) == TOutputPlace::Replaced) {
        try {
            store = std::make_unique<TTemporaryFileStream>(SavedFileDirectory(path));
        } catch (const TQuarnError&) {
            // No unnamed files there, or no room for any: the save at the end says why.
        }
    }
    if (!store)
        store = std::make_unique<TTemporaryFileStream>();
    InitCompiledStore(*store);
    return store;
}

void CommitCompiledStore(TTemporaryFileStream& store, const std::string& path) {
    // A link that was changed meanwhile may now lead to another directory, or the output
    // be a device or a FIFO now.
    if (!store.NameableIn().empty() && store.NameableIn() == SavedFileDirectory(path) &&
        OutputPlaceOf(path) == TOutputPlace::Replaced)
        store.CommitAs(path);
    else
        SaveCompiledStore(store, path);
}

} // namespace quarn
