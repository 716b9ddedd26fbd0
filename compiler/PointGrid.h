#pragma once
// A spatial hash over a list of points, so that "is any point of the list near this one"
// costs a few look-ups instead of a walk through the whole list.
#include "store/LargeAllocator.h"
#include "store/MapFormat.h"

#include <cstdint>
#include <vector>

namespace quarn {

/// The points added so far, filed by square cells whose side is the threshold. Two points
/// less than the threshold apart on an axis lie in the same or in neighbouring cells, so
/// NearAny looks only at the 3 × 3 cells around the point and compares exactly there:
/// its answer is the one of a scan of every point added.
///
/// The cells are kept in an open-addressing table laid out so that the cells of a 4 × 4
/// block share a run of slots: the nine cells of one look-up then mostly fall in one or
/// two places in memory, which matters once the table outgrows the caches.
class TPointGrid {
  public:
    /// `threshold` must be at least 1; throws std::invalid_argument otherwise.
    explicit TPointGrid(int32_t threshold);

    int32_t Threshold() const { return fThreshold; }
    int64_t Count() const { return fCount; }

    /// Forgets every point and gives back the memory of a large table.
    void Clear();
    void Add(TMapPoint point);

    /// True when some point added differs from `point` by less than the threshold on
    /// both axes. Differences are taken in 64 bits, so no pair of 32-bit points wraps.
    bool NearAny(TMapPoint point) const;

  private:
    /// A point of a cell that has a newer one, with the index of the one before it.
    struct TEntry {
        TMapPoint Point;
        int32_t Older; // -1 at the end
    };
    /// One cell in use, or an empty slot. The cell's newest point stands in the slot
    /// itself: with the thinning's lists no cell ever holds a second one, so a look-up
    /// seldom reads anything but the table.
    struct TSlot {
        int32_t CellX;
        int32_t CellY;
        TMapPoint Newest;
        int32_t Older; // index in fEntries of the cell's next older point; -1 none; EmptySlot
    };
    static constexpr int32_t EmptySlot = -2;

    bool Near(TMapPoint a, TMapPoint b) const;
    int32_t CellOf(int32_t coordinate) const;
    size_t HomeSlot(int32_t cellX, int32_t cellY) const;
    /// The slot of the cell, or of the empty slot where it would go.
    size_t FindSlot(int32_t cellX, int32_t cellY) const;
    void Grow();

    int32_t fThreshold;
    std::vector<TSlot, TLargeAllocator<TSlot>> fSlots; // a power of two in size, at most half of them used
    size_t fUsedSlots = 0;
    std::vector<TEntry, TLargeAllocator<TEntry>> fEntries; // points that are no longer the newest of their cell
    int64_t fCount = 0;
};

} // namespace quarn
