#pragma once
// A spatial hash over a list of points, so that "is any point of the list near this one"
// costs one look-up instead of a walk through the whole list.
#include "store/LargeAllocator.h"
#include "store/LargeArray.h"
#include "store/MapFormat.h"

#include <cstdint>
#include <vector>

namespace quarn {

/// The points added so far, filed by square blocks whose side is eight times the
/// threshold. A block's list holds every point of the block and also every point that
/// lies less than the threshold outside it on both axes (its apron): a point near the
/// block's border is filed in the one, two or four blocks it is near. So all points that
/// can be near a point stand in the list of that point's own block, and NearAny reads one
/// list, compared exactly there: its answer is the one of a scan of every point added.
///
/// Where a block with its apron spans at most 255 units (a threshold up to 25), a point is
/// kept as two 8-bit places within it, compared eight at a time; up to 32767 units (a
/// threshold up to 3277) as two 16-bit places, four at a time; for larger thresholds as
/// the point itself. The lists lie back to back in memory that grows by remapping.
///
/// Blocks are found through tiles of TileSide × TileSide blocks: a tile holds the numbers
/// of its blocks' lists, and an index hashed by the tile finds the tile. Points near one
/// another share a tile, so consecutive points mostly read the tile the last one read,
/// which the grid remembers, and the index is looked at once a tile rather than once a
/// point: a hash of single blocks scattered neighbouring blocks over memory that outgrows
/// the caches.
///
/// Not copyable; movable, and a grid moved from is usable again after Clear.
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

    /// A point with the block it lies in: found once for both NearAny and Add.
    class TSpot {
        friend class TPointGrid;
        TSpot(TMapPoint point, int64_t blockX, int64_t blockY)
            : Point(point), BlockX(blockX), BlockY(blockY) {}
        TMapPoint Point;
        int64_t BlockX;
        int64_t BlockY;
    };
    TSpot SpotOf(TMapPoint point) const;

    /// Forgets every point and gives back the memory of large tables.
    void Clear();
    void Add(const TSpot& spot);
    void Add(TMapPoint point) { Add(SpotOf(point)); }

    /// True when some point added differs from `point` by less than the threshold on
    /// both axes. Differences are taken in 64 bits, so no pair of 32-bit points wraps.
    bool NearAny(const TSpot& spot) const;
    bool NearAny(TMapPoint point) const { return NearAny(SpotOf(point)); }

    /// The side of a tile, in blocks.
    static constexpr int TileShift = 3;
    static constexpr int TileSide = 1 << TileShift;

  private:
    /// A tile, or an empty slot (Tile 0).
    struct TIndexSlot {
        int32_t X = 0; // the tile's place: its blocks' numbers divided by TileSide
        int32_t Y = 0;
        uint32_t Tile = 0; // where the tile starts in fTiles
        uint32_t Unused = 0;
    };
    /// Rooms of 4, 8, 16 ... points, the last of 2^31: a block full beyond that (8 GB of
    /// points in one list) fails with std::length_error.
    static constexpr int ListClasses = 30;

    int64_t CellOf(int32_t coordinate) const;
    // The tile at (x, y), as where it starts in fTiles, or 0 where none is.
    uint32_t FindTile(int32_t x, int32_t y) const;
    // Where the list number of the block (x, y) is kept, its tile made if need be.
    uint32_t* ListNumberOf(int32_t blockX, int32_t blockY);
    void GrowIndex();
    uint32_t NewList(int listClass);
    void FreeList(int listClass, uint32_t list);
    void AddToBlock(int64_t blockX, int64_t blockY, TMapPoint point);
    size_t ListWords(int listClass) const;

    int32_t fThreshold;
    // CellOf divides by the threshold with a multiplication: the 64-bit division it
    // replaces took a third of NearAny's time. A coordinate plus 2^31 is Whole
    // thresholds plus Rest plus a multiple of the threshold.
    uint64_t fReciprocal; // ceil(2^64 / threshold); unused for threshold 1
    int64_t fWhole;
    uint32_t fRest;
    /// How a list keeps a point: as its place in the block and its apron, in 8 or 16 bits
    /// an axis where the threshold allows, or whole.
    enum class TPlaces : uint8_t { Bytes, Halves, Whole };
    TPlaces fPlaces;
    int64_t fCount = 0;
    std::vector<TIndexSlot, TLargeAllocator<TIndexSlot>>
        fIndex; // a power of two, at most half used
    size_t fTileCount = 0;
    /// Every tile, back to back: TileSide × TileSide list numbers each, row by row, 0 for
    /// a block without points. The first tile is none, so that tile 0 means none.
    TLargeArray<uint32_t> fTiles;
    /// The tile found last: mostly the one the next point needs. Only a cache of what the
    /// index says, so NearAny stays const.
    mutable int32_t fLastX = 0;
    mutable int32_t fLastY = 0;
    mutable uint32_t fLastTile = 0; // 0 for none remembered
    /// Every list, back to back, numbered by where it starts; lists that grew out of their
    /// room are freed for the next list of that room (fFree, 0 for none).
    TLargeArray<uint32_t> fLists;
    uint32_t fFree[ListClasses] = {};
};

} // namespace quarn
