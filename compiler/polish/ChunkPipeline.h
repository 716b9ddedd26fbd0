#pragma once
// The reading side of a file's compilation, on two threads of its own. Each takes the
// next piece of the file in turn, reads and splits it into lines, and then walks it
// itself, while its bytes are still in its own processor's cache, converting its numbers;
// meanwhile the other reads the piece after it. The compiling thread takes the pieces in
// order as they are parsed, or, where it reports a percent of a chunk's lines, once the
// lines of their chunk are known.
//
// Pieces are small and each thread reads every one of its pieces into the same buffer, so
// the file's bytes pass through a few megabytes of memory however large its chunks are,
// and walking starts as soon as the first piece is read.
#include "compiler/polish/LineReader.h"
#include "compiler/polish/ParsedChunk.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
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

/// A piece of a chunk, parsed from its lines: what its compilation needs of it.
struct TParsedPiece {
    TChunkPlace Place; // its own lines
    /// The lines that its percent is of: its whole chunk where the pipeline gives pieces
    /// only once their chunk's lines are known, its own lines otherwise.
    TChunkPlace PercentOf;
    TParsedChunk Parsed;
};

/// Looks ahead at the file's first chunk: where it ends and its lines, or nothing.
using TCountFirstChunk = std::function<std::optional<TChunkExtent>()>;

/// Reads and parses a file's pieces ahead of their compilation.
class TChunkPipeline {
  public:
    /// A piece ends at the first "[END]" line from this many bytes on: small enough to be
    /// walked from the cache it was split in.
    static constexpr uint64_t PieceBytes = (uint64_t(2) << 20) - (uint64_t(128) << 10);

    /// Starts reading from `reader`, which the pipeline uses until it is destroyed. With
    /// `wholeChunks`, Next gives the pieces of a chunk only once the chunk's lines are
    /// known, for a percent of them: when its last piece is read, or, for the first chunk,
    /// when `countFirstChunk` found them, which this thread does while the others start
    /// reading, so that it need not wait for the whole first chunk before it compiles.
    /// Without, Next gives each piece as soon as it is parsed. The steps and tables of the
    /// pieces are those of their chunk, in parts (a run of ordinary lines may be cut in
    /// two), and each has the bounds and the current point of its own lines.
    TChunkPipeline(TChunkReader& reader, int32_t cityAreaLevel, bool wholeChunks,
                   uint64_t pieceBytes = PieceBytes, TCountFirstChunk countFirstChunk = {});
    /// Stops the reading and waits for its threads.
    ~TChunkPipeline();
    TChunkPipeline(const TChunkPipeline&) = delete;
    TChunkPipeline& operator=(const TChunkPipeline&) = delete;

    /// The next piece of the file parsed, in file order; nullptr after the last. It lasts
    /// until the next call. Rethrows what failed while reading or walking a chunk once the
    /// chunks before it are taken (of a first chunk counted ahead, some of its own pieces
    /// may have been given), and what a first chunk counted wrongly shows: that the file
    /// changed while it was read.
    const TParsedPiece* Next();

  private:
    // A thread's piece: read into the same buffer every time.
    struct TPiece {
        TLineList Lines;
        TLargeArray<char> Bytes;
    };

    // A piece of a chunk on its way: parsed by the thread that read it, into tables kept
    // with their memory from piece to piece: a part given back by Next takes the next piece
    // read.
    struct TPart {
        TParsedPiece Piece;
        bool Walked = false;
    };

    // A chunk on its way (with `wholeChunks`), or a piece alone: its pieces are read in
    // order, parsed side by side and given in order.
    struct TChunkSlot {
        TChunkPlace Place;                         // of the pieces read so far
        std::vector<std::unique_ptr<TPart>> Parts; // its pieces; those given are back in fFreeParts
        uint64_t PiecesRead = 0;
        uint64_t PiecesGiven = 0;
        bool AllRead = false; // its last piece is read
    };

    // Where a piece read goes: the chunk, and its part.
    struct TTakenPiece {
        uint64_t Chunk = 0;
        TPart* Part = nullptr;
    };

    // A worker: reads a piece in its turn and walks it, again and again.
    void Work(TPiece& piece);
    // With fReading held: reads the next piece into `piece` and gives it its chunk and part.
    // Nothing when there is none to read (the end, a failure, stopping) or, unless `wait`,
    // when its chunk has no slot free yet.
    std::optional<TTakenPiece> ReadNextPiece(TPiece& piece, bool wait);
    // Walks a piece into its part. False when it failed.
    bool WalkPiece(TPiece& piece, TTakenPiece taken);
    // With fMutex held: where the chunk `number` in `slot` lies and its lines, once known.
    std::optional<TChunkPlace> KnownPlace(const TChunkSlot& slot, uint64_t number) const;
    // With fMutex held: a failure when what was read of the first chunk disagrees with the
    // count of its lines; nothing while it agrees.
    std::exception_ptr CountDisagrees() const;
    // Notes a failure in the chunk `number`: that chunk and those after it are not given.
    void Fail(uint64_t number, std::exception_ptr failure);
    // The same with fMutex held; the caller notifies.
    void NoteFailure(uint64_t number, std::exception_ptr failure);
    void Stop();

    // Two chunks whose pieces are given once their lines are known: one compiled while the
    // next is read (three took as long, with more memory); or sixteen pieces parsed alone,
    // so that the threads that read them, which give way to the compiling one, can run
    // ahead while it works (eight: 1.04 times the time).
    static constexpr int WholeChunkSlots = 2;
    static constexpr int PieceChunkSlots = 16;
    static constexpr int Workers = 2;
    // How much lower the workers' priority is than the compiling thread's.
    static constexpr int WorkerNiceness = 10;

    TChunkReader& fReader;
    const int32_t fCityAreaLevel;
    const bool fWholeChunks;
    const uint64_t fPieceBytes;
    const TCountFirstChunk fCountFirstChunk;
    TPiece fPieces[Workers];
    TPiece fOwnPiece; // the compiling thread's, for pieces it reads and walks while it waits
    std::vector<TChunkSlot> fSlots; // the chunk `number` is in fSlots[number % size]

    // Held while a piece is read: one thread reads at a time, in file order.
    std::mutex fReading;
    bool fChunkOpen = false; // the last piece read did not end its chunk; with fReading

    // The rest is guarded by fMutex.
    std::mutex fMutex;
    std::condition_variable fForNext;    // a piece parsed, a failure, the end
    std::condition_variable fForWorkers; // a slot free, a failure, stopping
    uint64_t fChunksOpened = 0;          // chunks that have had a slot
    uint64_t fChunksDone = 0;            // chunks all given by Next and given back
    bool fTaking = false;                // Next gave a piece of the chunk fChunksDone last
    bool fNextWaits = false;             // Next waits for a piece, or for no other thread to read
    bool fAllRead = false;
    bool fStopping = false;
    bool fCountTried = false;
    std::optional<TChunkExtent> fFirstChunk;       // counted ahead
    std::deque<std::unique_ptr<TPart>> fFreeParts; // given back, the oldest first
    std::exception_ptr fFailure;
    uint64_t fFailedChunk = UINT64_MAX;

    std::thread fWorkers[Workers];
};

} // namespace quarn
