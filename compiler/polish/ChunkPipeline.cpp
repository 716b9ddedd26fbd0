#include "ChunkPipeline.h"

#include "compiler/core/Errors.h"
#include "compiler/polish/ChunkScan.h"

#include <unistd.h>

namespace quarn {

TChunkPipeline::TChunkPipeline(TChunkReader& reader, int32_t cityAreaLevel, bool wholeChunks,
                               uint64_t pieceBytes, TCountFirstChunk countFirstChunk)
    : fReader(reader), fCityAreaLevel(cityAreaLevel), fWholeChunks(wholeChunks),
      fPieceBytes(pieceBytes), fCountFirstChunk(std::move(countFirstChunk)),
      fSlots(wholeChunks ? WholeChunkSlots : PieceChunkSlots) {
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

std::optional<TChunkPlace> TChunkPipeline::KnownPlace(const TChunkSlot& slot,
                                                      uint64_t number) const {
    if (slot.AllRead)
        return slot.Place;
    if (number == 0 && fFirstChunk)
        return TChunkPlace{1, 0, fFirstChunk->FileEnd, 0, fFirstChunk->Lines};
    return std::nullopt;
}

std::exception_ptr TChunkPipeline::CountDisagrees() const {
    // While the first chunk is read its slot is the first one.
    if (!fFirstChunk || fChunksOpened == 0 || fChunksDone > 0)
        return nullptr;
    const TChunkSlot& slot = fSlots[0];
    const TChunkExtent& counted = *fFirstChunk;
    const bool agrees =
        slot.AllRead ? slot.Place.Count == counted.Lines && slot.Place.FileEnd == counted.FileEnd
                     : slot.Place.Count <= counted.Lines && slot.Place.FileEnd <= counted.FileEnd;
    if (agrees)
        return nullptr;
    return std::make_exception_ptr(TMapFileError(
        fReader.Path() + ": the file changed while it was read: its first chunk had " +
        std::to_string(counted.Lines) + " lines when it was counted and others when it was read"));
}

void TChunkPipeline::NoteFailure(uint64_t number, std::exception_ptr failure) {
    if (number < fFailedChunk) {
        fFailedChunk = number;
        fFailure = std::move(failure);
    }
}

void TChunkPipeline::Fail(uint64_t number, std::exception_ptr failure) {
    {
        const std::lock_guard lock(fMutex);
        NoteFailure(number, std::move(failure));
    }
    fForNext.notify_one();
    fForWorkers.notify_all();
}

const TParsedPiece* TChunkPipeline::Next() {
    std::unique_lock lock(fMutex);
    if (fTaking) {
        // Given back; where memory has run out the piece stays given and the file fails.
        TChunkSlot& slot = fSlots[fChunksDone % fSlots.size()];
        fFreeParts.push_back(std::move(slot.Parts[slot.PiecesGiven]));
        ++slot.PiecesGiven;
        fTaking = false;
    }
    bool foundNothingToRead = false; // since this thread last waited
    for (;;) {
        if (fFailedChunk <= fChunksDone)
            std::rethrow_exception(fFailure);
        if (fChunksDone < fChunksOpened) {
            TChunkSlot& slot = fSlots[fChunksDone % fSlots.size()];
            if (slot.AllRead && slot.PiecesGiven == slot.PiecesRead) {
                ++fChunksDone;
                fForWorkers.notify_all(); // its slot is free
                continue;
            }
            if (slot.PiecesGiven < slot.PiecesRead && slot.Parts[slot.PiecesGiven]->Walked) {
                if (const std::optional<TChunkPlace> known = KnownPlace(slot, fChunksDone)) {
                    TParsedPiece& piece = slot.Parts[slot.PiecesGiven]->Piece;
                    piece.PercentOf = *known;
                    fTaking = true;
                    return &piece;
                }
            }
        }
        if (fAllRead && fChunksDone == fChunksOpened)
            return nullptr;
        // Waiting for the whole first chunk to be read would leave this thread nothing to
        // compile until then: it counts the chunk's lines instead, several times faster
        // than the others read them, and then compiles each piece as it is parsed. (Once, at
        // the first call that finds nothing to give.)
        if (fWholeChunks && fCountFirstChunk && !fCountTried) {
            fCountTried = true;
            lock.unlock();
            std::optional<TChunkExtent> counted;
            try {
                counted = fCountFirstChunk();
            } catch (...) {
                // Only a look ahead: the reading reports what fails.
            }
            lock.lock();
            fFirstChunk = counted;
            if (std::exception_ptr failure = CountDisagrees()) {
                NoteFailure(0, failure);
                fForWorkers.notify_all();
            }
            continue;
        }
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
        if (std::exception_ptr failure = CountDisagrees())
            NoteFailure(0, failure);
        lock.unlock();
        fForNext.notify_one();
        return std::nullopt;
    }
    if (!fChunkOpen) {
        // The slot found free above is still free: only a thread that reads takes one.
        TChunkSlot& slot = fSlots[fChunksOpened % fSlots.size()];
        slot.PiecesRead = slot.PiecesGiven = 0;
        slot.Parts.clear(); // the parts of its last chunk are back in fFreeParts
        slot.AllRead = false;
        slot.Place.FirstLineNumber = lines.FileLineNumber(0);
        slot.Place.FileBegin = lines.FileBegin();
        slot.Place.First = lines.First().Index;
        ++fChunksOpened;
        fChunkOpen = true;
    }
    const uint64_t number = fChunksOpened - 1;
    TChunkSlot& slot = fSlots[number % fSlots.size()];
    slot.Place.FileEnd = lines.FileEnd();
    slot.Place.Count = lines.End().Index - slot.Place.First;
    if (lines.EndsChunk() || !fWholeChunks) {
        slot.AllRead = true;
        fChunkOpen = false;
    }
    std::exception_ptr failure = CountDisagrees();
    if (!failure) {
        try {
            if (fFreeParts.empty()) {
                slot.Parts.push_back(std::make_unique<TPart>());
            } else {
                // The part given back longest ago: its tables have left the cache of the
                // thread that compiled them, where writing to those just read would have
                // to take them from it (1.05 times the time of quarnc).
                slot.Parts.push_back(std::move(fFreeParts.front())); // moves nothing if it throws
                fFreeParts.pop_front();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        NoteFailure(number, failure);
        lock.unlock();
        fForNext.notify_one();
        fForWorkers.notify_all();
        return std::nullopt;
    }
    TPart& part = *slot.Parts[slot.PiecesRead++];
    part.Walked = false;
    part.Piece.Place = {lines.FileLineNumber(0), lines.FileBegin(), lines.FileEnd(),
                        lines.First().Index, lines.Count()};
    return TTakenPiece{number, &part};
}

bool TChunkPipeline::WalkPiece(TPiece& piece, TTakenPiece taken) {
    // Each piece is parsed into tables of its own, side by side with the others.
    TParsedChunk& parsed = taken.Part->Piece.Parsed;
    try {
        parsed.Clear();
        ParseLines(piece.Lines, fCityAreaLevel, parsed);
    } catch (...) {
        Fail(taken.Chunk, std::current_exception());
        return false;
    }
    fReader.ForgetMappedRange(piece.Lines);
    {
        const std::lock_guard lock(fMutex);
        taken.Part->Walked = true;
    }
    fForNext.notify_one();
    return true;
}

} // namespace quarn
