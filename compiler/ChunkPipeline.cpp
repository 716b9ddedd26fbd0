#include "ChunkPipeline.h"

#include "compiler/ChunkScan.h"

#include <unistd.h>

namespace quarn {

TChunkPipeline::TChunkPipeline(TChunkReader& reader, int32_t cityAreaLevel, bool wholeChunks,
                               uint64_t pieceBytes)
    : fReader(reader), fCityAreaLevel(cityAreaLevel), fWholeChunks(wholeChunks),
      fPieceBytes(pieceBytes), fSlots(wholeChunks ? WholeChunkSlots : PieceChunkSlots) {
    try {
        for (int worker = 0; worker < Workers; ++worker)
            fWorkers[worker] = std::thread([this, worker] { Work(fPieces[worker]); });
    } catch (...) {
        Stop();
        throw;
    }
}

TChunkPipeline::~TChunkPipeline() {
    Stop();
}

void TChunkPipeline::Stop() {
    // Each thread ends at its next wait, or before it reads another piece.
    {
        const std::lock_guard lock(fMutex);
        fStopping = true;
    }
    fForWorkers.notify_all();
    for (std::thread& worker : fWorkers)
        if (worker.joinable())
            worker.join();
}

bool TChunkPipeline::Parsed(uint64_t number) const {
    const TChunkSlot& slot = fSlots[number % fSlots.size()];
    return slot.AllRead && slot.PiecesWalked == slot.PiecesRead;
}

void TChunkPipeline::Fail(uint64_t number, std::exception_ptr failure) {
    {
        const std::lock_guard lock(fMutex);
        if (number < fFailedChunk) {
            fFailedChunk = number;
            fFailure = std::move(failure);
        }
    }
    fForNext.notify_one();
    fForWorkers.notify_all();
}

const TChunk* TChunkPipeline::Next() {
    std::unique_lock lock(fMutex);
    if (fTaking) {
        ++fChunksDone;
        fTaking = false;
        fForWorkers.notify_all(); // its slot is free
    }
    bool foundNothingToRead = false; // since this thread last waited
    for (;;) {
        if (fFailedChunk <= fChunksDone)
            std::rethrow_exception(fFailure);
        if (fChunksDone < fChunksOpened && Parsed(fChunksDone)) {
            fTaking = true;
            return &fSlots[fChunksDone % fSlots.size()].Chunk;
        }
        if (fAllRead && fChunksDone == fChunksOpened)
            return nullptr;
        // Rather than wait, this thread reads and walks a piece itself when no other is
        // reading: the processor it would leave idle is the one it runs on.
        if (!foundNothingToRead) {
            std::unique_lock reading(fReading, std::try_to_lock);
            if (reading.owns_lock()) {
                lock.unlock();
                const std::optional<TTakenPiece> taken = ReadNextPiece(fOwnPiece, false);
                reading.unlock();
                if (taken)
                    WalkPiece(fOwnPiece, *taken);
                lock.lock();
                // Whatever the workers did meanwhile is looked at again before any wait:
                // a notice they gave while this thread was away reached no one, and the
                // last one given would leave it waiting for ever.
                foundNothingToRead = !taken;
                continue;
            }
        }
        fNextWaits = true;
        fForNext.wait(lock);
        fNextWaits = false;
        foundNothingToRead = false;
    }
}

void TChunkPipeline::Work(TPiece& piece) {
    // The compiling thread goes first wherever it can run: it does what must be done in
    // file order, and what the workers do can wait for a free processor. On Linux nice
    // sets the priority of the calling thread alone; where it is refused, all three
    // share the processors evenly.
    [[maybe_unused]] const int niceness = ::nice(WorkerNiceness);
    for (;;) {
        std::optional<TTakenPiece> taken;
        {
            const std::lock_guard reading(fReading);
            taken = ReadNextPiece(piece, true);
        }
        {
            // The compiling thread may wait to read a piece itself.
            const std::lock_guard lock(fMutex);
            if (fNextWaits)
                fForNext.notify_one();
        }
        if (!taken || !WalkPiece(piece, *taken))
            return;
    }
}

std::optional<TChunkPipeline::TTakenPiece> TChunkPipeline::ReadNextPiece(TPiece& piece, bool wait) {
    {
        // A piece that starts a chunk is read only once the chunk has a slot, so that no
        // thread runs further ahead of the compiling one than the slots allow, and one that
        // could only wait leaves the processors to those that work.
        std::unique_lock lock(fMutex);
        const auto canRead = [this] {
            return fChunkOpen || fChunksOpened - fChunksDone < fSlots.size();
        };
        if (wait)
            fForWorkers.wait(lock, [&] { return fStopping || fFailure || fAllRead || canRead(); });
        if (fStopping || fFailure || fAllRead || !canRead())
            return std::nullopt;
    }
    const TLineList& lines = piece.Lines;
    bool any = false;
    try {
        any = fReader.ReadPiece(piece.Lines, piece.Bytes, fPieceBytes);
    } catch (...) {
        // The chunk that the read cut short is not compiled.
        Fail(fChunkOpen ? fChunksOpened - 1 : fChunksOpened, std::current_exception());
        return std::nullopt;
    }
    std::unique_lock lock(fMutex);
    if (!any) {
        // The file ended, perhaps just after an "[END]" line that did not end its chunk:
        // the chunk ends there.
        fAllRead = true;
        if (fChunkOpen)
            fSlots[(fChunksOpened - 1) % fSlots.size()].AllRead = true;
        lock.unlock();
        fForNext.notify_one();
        return std::nullopt;
    }
    if (!fChunkOpen) {
        // The slot found free above is still free: only a thread that reads takes one.
        TChunkSlot& slot = fSlots[fChunksOpened % fSlots.size()];
        slot.PiecesRead = slot.PiecesWalked = 0;
        slot.AllRead = false;
        ++fChunksOpened;
        fChunkOpen = true;
        lock.unlock();
        // Next no longer looks at the slot: its chunk is not all read.
        slot.Chunk.Parsed.Clear();
        slot.Chunk.Place.FirstLineNumber = lines.FileLineNumber(0);
        slot.Chunk.Place.FileBegin = lines.FileBegin();
        slot.Chunk.Place.First = lines.First().Index;
        lock.lock();
    }
    const uint64_t number = fChunksOpened - 1;
    TChunkSlot& slot = fSlots[number % fSlots.size()];
    slot.Chunk.Place.FileEnd = lines.FileEnd();
    slot.Chunk.Place.Count = lines.End().Index - slot.Chunk.Place.First;
    const uint64_t inChunk = slot.PiecesRead++;
    if (lines.EndsChunk() || !fWholeChunks) {
        slot.AllRead = true;
        fChunkOpen = false;
    }
    return TTakenPiece{number, inChunk};
}

bool TChunkPipeline::WalkPiece(TPiece& piece, TTakenPiece taken) {
    TChunkSlot& slot = fSlots[taken.Chunk % fSlots.size()];
    // The pieces of a chunk parsed whole are parsed side by side, each into its thread's
    // own table, and added to the chunk in order: adding copies a few hundred kilobytes,
    // where parsing in turn kept all but one thread waiting.
    TParsedChunk& parsed = fWholeChunks ? piece.Parsed : slot.Chunk.Parsed;
    try {
        if (fWholeChunks)
            parsed.Clear();
        ParseLines(piece.Lines, fCityAreaLevel, parsed);
    } catch (...) {
        Fail(taken.Chunk, std::current_exception());
        return false;
    }
    fReader.ForgetMappedRange(piece.Lines);
    if (fWholeChunks) {
        {
            // Its turn comes once the pieces before it in the chunk are added.
            std::unique_lock lock(fMutex);
            fForWorkers.wait(lock, [&] {
                return fStopping || fFailedChunk <= taken.Chunk ||
                       slot.PiecesWalked == taken.InChunk;
            });
            if (slot.PiecesWalked != taken.InChunk)
                return false;
        }
        try {
            slot.Chunk.Parsed.Append(parsed);
        } catch (...) {
            Fail(taken.Chunk, std::current_exception());
            return false;
        }
    }
    {
        const std::lock_guard lock(fMutex);
        ++slot.PiecesWalked;
    }
    fForNext.notify_one();
    if (fWholeChunks)
        fForWorkers.notify_all(); // the next piece's turn
    return true;
}

} // namespace quarn
