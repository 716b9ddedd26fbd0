#pragma once
// The reading side of a file's compilation, on two threads of its own: one reads the file
// piece by piece and splits it into lines, the other walks each piece as soon as it is
// split, while its bytes are still in the cache, and converts its numbers. The compiling
// thread takes the chunks in order, each parsed whole, or the pieces as they are parsed
// when it needs no chunk whole.
//
// Pieces are small and their buffers go round, so the file's bytes pass through a few
// megabytes of memory however large its chunks are, and walking starts as soon as the
// first piece is read.
#include "compiler/LineReader.h"
#include "compiler/ParsedChunk.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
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
    // A blocking queue of slot numbers. Pop waits for one; once the queue is closed it
    // gives those left (none when they were dropped) and then nothing, and Push drops what
    // it is given.
    class TSlotQueue {
      public:
        void Push(int slot);
        std::optional<int> Pop();
        void Close(bool dropLeft = false);

      private:
        std::mutex fMutex;
        std::condition_variable fChanged;
        std::deque<int> fSlots;
        bool fClosed = false;
    };

    struct TPiece {
        TLineList Lines;
        TLargeArray<char> Bytes;
    };

    void ReadPieces();
    void WalkPieces();
    void Stop();

    // Four pieces: one read, one walked and two between them, so neither thread waits for
    // the other over a piece that is slower than the rest. Three chunks parsed whole: one
    // compiled, one walked and one done between them; or eight pieces parsed alone, a
    // few more since they are small.
    static constexpr int PieceSlots = 4;
    static constexpr int WholeChunkSlots = 3;
    static constexpr int PieceChunkSlots = 8;

    TChunkReader& fReader;
    const int32_t fCityAreaLevel;
    const bool fWholeChunks;
    const uint64_t fPieceBytes;
    TPiece fPieces[PieceSlots];
    std::vector<TChunk> fChunks;
    TSlotQueue fFreePieces, fReadPieces, fFreeChunks, fParsedChunks;
    // Each set before the queue its thread fills is closed, whose lock hands it over.
    std::exception_ptr fReadFailure, fWalkFailure;
    int fTaken = -1; // the chunk that Next gave last
    std::thread fReading, fWalking;
};

} // namespace quarn
