#pragma once
// A spatial hash over a list of points, so that "is any point of the list near this one"
// costs a few look-ups instead of a walk through the whole list.
#include "store/MapFormat.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quarn {

/// The points added so far, filed by square cells whose side is the threshold. Two points
/// less than the threshold apart on an axis lie in the same or in neighbouring cells, so
/// NearAny looks only at the 3 × 3 cells around the point and compares exactly there:
/// its answer is the one of a scan of every point added.
class TPointGrid {
  public:
    /// `threshold` must be at least 1.
    explicit TPointGrid(int32_t threshold);

    int32_t Threshold() const { return fThreshold; }
    int64_t Count() const { return int64_t(fEntries.size()); }

    /// Forgets every point.
    void Clear();
    void Add(TMapPoint point);

    /// True when some point added differs from `point` by less than the threshold on
    /// both axes. Differences are taken in 64 bits, so no pair of 32-bit points wraps.
    bool NearAny(TMapPoint point) const;

  private:
    struct TEntry {
        TMapPoint Point;
        int32_t Next; // the entry added before it in the same cell; -1 at the end
    };

    int64_t CellOf(int32_t coordinate) const;
    static uint64_t CellKey(int64_t cellX, int64_t cellY);

    int32_t fThreshold;
    std::unordered_map<uint64_t, int32_t> fNewest; // cell -> its entry added last
    std::vector<TEntry> fEntries;
};

} // namespace quarn
