#pragma once
// The reading side of a file's compilation, on two threads of its own. Each takes the
// next piece of the file in turn, reads and splits it into lines, and then walks it
// itself, while its bytes are still in its own processor's cache, converting its numbers;
// meanwhile the other reads the piece after it. The compiling thread takes the chunks in
// order, each parsed whole, or the pieces as they are parsed when it needs no chunk whole.
//
// Pieces are small and each thread reads every one of its pieces into the same buffer, so
// the file's bytes pass through a few megabytes of memory however large its chunks are,
// and walking starts as soon as the first piece is read.
#include "compiler/LineReader.h"
#include "compiler/ParsedChunk.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quarn {

/// Where a chunk, or a piece of one, lies in its file, as its compilation reports
/// progress and failures.
struct TChunkPlace {
    uint64_t FirstLineNumber = 1; // of the chunk's first line, counted from 1 in the file
    uint64_t FileBegin = 0;       // the offset of its first byte
    uint64_t FileEnd = 0;         // the offset of the byte after its last
    TLineIndex First = 0;         // the index of its first line in the chunk
    TLineIndex Count = 0;         // its lines

    /// The number in the whole file of the chunk's line `index`.
    uint64_t FileLineNumber(TLineIndex index) const { return FirstLineNumber + uint64_t(index); }
};

/// A chunk, or a piece of one, parsed from its lines: what its compilation needs of it.
struct TChunk {
    TChunkPlace Place;
    TParsedChunk Parsed;
};

/// Reads and parses a file's chunks ahead of their compilation.
class TChunkPipeline {
  public:
    /// A piece ends at the first "[END]" line from this many bytes on: small enough to be
    /// walked from the cache it was split in.
    static constexpr uint64_t PieceBytes = (uint64_t(2) << 20) - (uint64_t(128) << 10);

    /// Starts reading from `reader`, which the pipeline uses until it is destroyed. With
    /// `wholeChunks`, Next gives each chunk parsed whole; without, it gives the pieces, so
    /// the compiling thread starts on a chunk as soon as its first piece is parsed. Their
    /// steps and tables are those of the chunk, in parts (a run of ordinary lines may be
    /// cut in two), and each has the bounds and the current point of its own lines.
    TChunkPipeline(TChunkReader& reader, int32_t cityAreaLevel, bool wholeChunks,
                   uint64_t pieceBytes = PieceBytes);
    /// Stops the reading and waits for its threads.
    ~TChunkPipeline();
    TChunkPipeline(const TChunkPipeline&) = delete;
    TChunkPipeline& operator=(const TChunkPipeline&) = delete;

    /// The next chunk of the file, or piece, parsed; nullptr after the last. It lasts until
    /// the next call. Rethrows what failed while reading or walking, once what came before
    /// the failure is taken.
    const TChunk* Next();

  private:
    // A thread's piece: read into the same buffer every time. A piece of a chunk parsed
    // whole is parsed into Parsed first, beside the pieces other threads parse, and then
    // added to its chunk in its turn.
    struct TPiece {
        TLineList Lines;
        TLargeArray<char> Bytes;
        TParsedChunk Parsed;
    };

    // A chunk on its way: its pieces are read in order, each parsed by the thread that
    // read it, and added to it in order.
    struct TChunkSlot {
        TChunk Chunk;
        uint64_t PiecesRead = 0;
        uint64_t PiecesWalked = 0;
        bool AllRead = false; // its last piece is read
    };

    // Where a piece read goes: the chunk, and its place among the chunk's pieces.
    struct TTakenPiece {
        uint64_t Chunk = 0;
        uint64_t InChunk = 0;
    };

    // A worker: reads a piece in its turn and walks it, again and again.
    void Work(TPiece& piece);
    // With fReading held: reads the next piece into `piece` and gives it its chunk.
    // Nothing when there is none to read (the end, a failure, stopping) or, unless `wait`,
    // when its chunk has no slot free yet.
    std::optional<TTakenPiece> ReadNextPiece(TPiece& piece, bool wait);
    // Walks a piece into its chunk: a piece alone straight into it, a piece of a chunk parsed
    // whole into its own table, added once the pieces before it are. False when it failed,
    // or when a failure or Stop came before its turn.
    bool WalkPiece(TPiece& piece, TTakenPiece taken);
    // Whether the chunk `number` is parsed whole (or its piece is).
    bool Parsed(uint64_t number) const;
    // Notes a failure in the chunk `number`: that chunk and those after it are not given.
    void Fail(uint64_t number, std::exception_ptr failure);
    void Stop();

    // Three chunks parsed whole: one compiled, one walked and one done between them; or
    // sixteen pieces parsed alone, so that the threads that read them, which give way to
    // the compiling one, can run ahead while it works (eight: 1.04 times the time).
    static constexpr int WholeChunkSlots = 3;
    static constexpr int PieceChunkSlots = 16;
    static constexpr int Workers = 2;
    // How much lower the workers' priority is than the compiling thread's.
    static constexpr int WorkerNiceness = 10;

    TChunkReader& fReader;
    const int32_t fCityAreaLevel;
    const bool fWholeChunks;
    const uint64_t fPieceBytes;
    TPiece fPieces[Workers];
    TPiece fOwnPiece; // the compiling thread's, for pieces it reads and walks while it waits
    std::vector<TChunkSlot> fSlots; // the chunk `number` is in fSlots[number % size]

    // Held while a piece is read: one thread reads at a time, in file order.
    std::mutex fReading;
    bool fChunkOpen = false; // the last piece read did not end its chunk; with fReading

    // The rest is guarded by fMutex.
    std::mutex fMutex;
    std::condition_variable fForNext;    // a chunk parsed, a failure, the end
    std::condition_variable fForWorkers; // a slot free, a piece walked, a failure, stopping
    uint64_t fChunksOpened = 0;          // chunks that have had a slot
    uint64_t fChunksDone = 0;            // chunks given by Next and given back
    bool fTaking = false;                // Next gave the chunk fChunksDone last
    bool fNextWaits = false;             // Next waits for a chunk, or for no other thread to read
    bool fAllRead = false;
    bool fStopping = false;
    std::exception_ptr fFailure;
    uint64_t fFailedChunk = UINT64_MAX;

    std::thread fWorkers[Workers];
};

} // namespace quarn
