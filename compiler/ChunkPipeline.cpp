#include "ChunkPipeline.h"

#include "compiler/ChunkScan.h"

namespace quarn {

void TChunkPipeline::TSlotQueue::Push(int slot) {
    {
        const std::lock_guard lock(fMutex);
        if (fClosed)
            return;
        fSlots.push_back(slot);
    }
    fChanged.notify_one();
}

std::optional<int> TChunkPipeline::TSlotQueue::Pop() {
    std::unique_lock lock(fMutex);
    fChanged.wait(lock, [this] { return fClosed || !fSlots.empty(); });
    if (fSlots.empty())
        return std::nullopt;
    const int slot = fSlots.front();
    fSlots.pop_front();
    return slot;
}

void TChunkPipeline::TSlotQueue::Close(bool dropLeft) {
    {
        const std::lock_guard lock(fMutex);
        fClosed = true;
        if (dropLeft)
            fSlots.clear();
    }
    fChanged.notify_all();
}

TChunkPipeline::TChunkPipeline(TChunkReader& reader, int32_t cityAreaLevel, bool wholeChunks,
                               uint64_t pieceBytes)
    : fReader(reader), fCityAreaLevel(cityAreaLevel), fWholeChunks(wholeChunks),
      fPieceBytes(pieceBytes), fChunks(wholeChunks ? WholeChunkSlots : PieceChunkSlots) {
    for (int slot = 0; slot < PieceSlots; ++slot)
        fFreePieces.Push(slot);
    for (int slot = 0; slot < int(fChunks.size()); ++slot)
        fFreeChunks.Push(slot);
    fReading = std::thread([this] { ReadPieces(); });
    try {
        fWalking = std::thread([this] { WalkPieces(); });
    } catch (...) {
        Stop();
        throw;
    }
}

TChunkPipeline::~TChunkPipeline() {
    Stop();
}

void TChunkPipeline::Stop() {
    // Each thread ends at its next wait for a slot, which it no longer gets.
    for (TSlotQueue* queue : {&fFreePieces, &fReadPieces, &fFreeChunks, &fParsedChunks})
        queue->Close(true);
    if (fReading.joinable())
        fReading.join();
    if (fWalking.joinable())
        fWalking.join();
}

const TChunk* TChunkPipeline::Next() {
    if (fTaken >= 0)
        fFreeChunks.Push(fTaken);
    const std::optional<int> slot = fParsedChunks.Pop();
    fTaken = slot.value_or(-1);
    if (slot)
        return &fChunks[*slot];
    if (fWalkFailure)
        std::rethrow_exception(fWalkFailure);
    return nullptr;
}

void TChunkPipeline::ReadPieces() {
    try {
        while (const std::optional<int> slot = fFreePieces.Pop()) {
            TPiece& piece = fPieces[*slot];
            if (!fReader.ReadPiece(piece.Lines, piece.Bytes, fPieceBytes))
                break;
            fReadPieces.Push(*slot);
        }
    } catch (...) {
        fReadFailure = std::current_exception();
    }
    fReadPieces.Close();
}

void TChunkPipeline::WalkPieces() {
    try {
        TChunk* chunk = nullptr; // the chunk whose pieces are walked, once its first is
        int chunkSlot = -1;
        while (const std::optional<int> slot = fReadPieces.Pop()) {
            TLineList& lines = fPieces[*slot].Lines;
            if (!chunk) {
                const std::optional<int> free = fFreeChunks.Pop();
                if (!free)
                    break; // stopped
                chunkSlot = *free;
                chunk = &fChunks[chunkSlot];
                chunk->Parsed.Clear();
                chunk->Place.FirstLineNumber = lines.FileLineNumber(0);
                chunk->Place.FileBegin = lines.FileBegin();
                chunk->Place.First = lines.First().Index;
            }
            ParseLines(lines, fCityAreaLevel, chunk->Parsed);
            chunk->Place.FileEnd = lines.FileEnd();
            chunk->Place.Count = lines.End().Index - chunk->Place.First;
            fReader.ForgetMappedRange(lines);
            const bool endsChunk = lines.EndsChunk();
            fFreePieces.Push(*slot);
            if (endsChunk || !fWholeChunks) {
                fParsedChunks.Push(chunkSlot);
                chunk = nullptr;
            }
        }
        if (fReadFailure)
            fWalkFailure = fReadFailure; // the chunk it cut short is not compiled
        else if (chunk)
            fParsedChunks.Push(chunkSlot); // the file ended just after an "[END]" line
    } catch (...) {
        fWalkFailure = std::current_exception();
    }
    fParsedChunks.Close();
}

} // namespace quarn
