#pragma once
// A spatial hash over a list of points, so that "is any point of the list near this one"
// costs a few look-ups instead of a walk through the whole list.
#include "store/LargeAllocator.h"
#include "store/MapFormat.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quarn {

/// The points added so far, filed by square cells whose side is the threshold. Two points
/// less than the threshold apart on an axis lie in the same or in neighbouring cells, so
/// NearAny looks only at the 3 × 3 cells around the point and compares exactly there:
/// its answer is the one of a scan of every point added.
///
/// Cells are grouped in tiles of 8 × 8. A tile is a word of 64 bits, one per cell that
/// holds a point, followed by one 16-bit entry per such cell: the point's place inside
/// its cell. The thinning adds a point only where none is near, so a cell never gets a
/// second one there; the rare crowded cell, and every cell when the threshold is too
/// large for 16 bits, keeps its points in a side table instead. A look-up thus hashes one
/// tile, seldom up to four, and reads a few bytes of each. Tiles live in blocks that
/// never move, sorted by size; growing only rehashes the small index of tiles.
///
/// Not copyable (the index points into the blocks); movable, and a grid moved from is
/// usable again after Clear.
class TPointGrid {
  public:
    /// `threshold` must be at least 1; throws std::invalid_argument otherwise.
    explicit TPointGrid(int32_t threshold);
    TPointGrid(const TPointGrid&) = delete;
    TPointGrid& operator=(const TPointGrid&) = delete;
    TPointGrid(TPointGrid&&) = default;
    TPointGrid& operator=(TPointGrid&&) = default;

    int32_t Threshold() const { return fThreshold; }
    int64_t Count() const { return fCount; }

    /// Forgets every point and gives back the memory of large tables.
    void Clear();
    void Add(TMapPoint point);

    /// True when some point added differs from `point` by less than the threshold on
    /// both axes. Differences are taken in 64 bits, so no pair of 32-bit points wraps.
    bool NearAny(TMapPoint point) const;

  private:
    /// A tile of the index, or an empty slot (Tile null).
    struct TIndexSlot {
        int32_t TileX = 0;
        int32_t TileY = 0;
        uint16_t* Tile = nullptr;
    };
    /// The tiles of one size: blocks that never move, and a list of freed tiles.
    struct TTilePool {
        std::vector<std::vector<uint16_t, TLargeAllocator<uint16_t>>> Blocks;
        size_t UsedInLast = 0; // 16-bit words handed out from the last block
        uint16_t* Free = nullptr;
    };
    static constexpr int TileClasses = 4;

    int64_t CellOf(int32_t coordinate) const;
    TIndexSlot* FindSlot(int32_t tileX, int32_t tileY) const;
    const uint16_t* FindTile(int64_t tileX, int64_t tileY) const;
    void GrowIndex();
    uint16_t* NewTile(int tileClass);
    void FreeTile(int tileClass, uint16_t* tile);
    bool NearInCrowdedCell(int64_t cellX, int64_t cellY, TMapPoint point) const;
    bool Near(TMapPoint a, TMapPoint b) const;

    int32_t fThreshold;
    // CellOf divides by the threshold with a multiplication: the 64-bit division it
    // replaces took a third of NearAny's time. A coordinate plus 2^31 is Whole
    // thresholds plus Rest plus a multiple of the threshold.
    uint64_t fReciprocal; // ceil(2^64 / threshold); unused for threshold 1
    int64_t fWhole;
    uint32_t fRest;
    bool fPacked; // points are kept as their place in the cell (threshold up to 255)
    int64_t fCount = 0;
    std::vector<TIndexSlot, TLargeAllocator<TIndexSlot>>
        fIndex; // a power of two, at most half used
    size_t fTiles = 0;
    TTilePool fPools[TileClasses];
    /// Cells whose entry is CrowdedCell: all their points, by cell.
    std::unordered_map<uint64_t, std::vector<TMapPoint>> fCrowded;
};

} // namespace quarn
