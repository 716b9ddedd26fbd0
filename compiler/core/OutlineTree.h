#pragma once
// The spatial search behind the joining of rings: which vertex of the outline joined so
// far lies nearest to a point of the next ring.
#include "store/MapFormat.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace quarn {

/// The L1 distance of two points, in 64 bits: coordinate differences reach 2^32 - 1.
inline int64_t L1Distance(TMapPoint a, TMapPoint b) {
    const int64_t dx = int64_t(a.X) - b.X;
    const int64_t dy = int64_t(a.Y) - b.Y;
    return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
}

/// The best outline vertex found so far for the next ring: a vertex is better when it is
/// strictly nearer (L1 distance, in 64 bits), or as near and earlier in the outline.
/// A fresh value accepts only distances below 2147483647, the least distance that never
/// joins a ring.
struct TNearestVertex {
    int64_t Distance = std::numeric_limits<int32_t>::max();
    int64_t Position = -1; // index in the joined outline; -1 while nothing is found
};

/// A k-d tree over all points of a section's rings, in which the points that have become
/// vertices of the joined outline are active and carry their index in that outline.
/// A join inserts a ring after one vertex: ShiftAfter moves the later vertices up and
/// Activate adds the ring's points. Since a shift keeps the order of the vertices, each
/// node keeps the vertex of its subtree that comes first in the outline, which lets a
/// search skip subtrees that can only tie.
///
/// Usage per section: Build, Activate the points of ring 0, then per ring Nearest for
/// each of its points, and after a join ShiftAfter and Activate. The storage is kept from
/// section to section, so a section no larger than an earlier one allocates nothing.
/// Bridge copies of a vertex (the doubled join vertices) are never added: an earlier
/// vertex with the same coordinates always beats them.
class TOutlineTree {
  public:
    /// Indexes `points` (point ids are their indexes); no point is active yet. The
    /// points must be fewer than 2^32 - 1.
    void Build(std::span<const TMapPoint> points);

    /// Makes point `id` the outline vertex at `position`.
    void Activate(uint32_t id, int64_t position);

    /// Moves every active vertex after `position` up by `by` places.
    void ShiftAfter(int64_t position, int64_t by);

    /// Replaces `best` by the active vertex nearest to `point` if that one is better.
    /// True when it did.
    bool Nearest(TMapPoint point, TNearestVertex& best) const;

  private:
    static constexpr uint32_t None = UINT32_MAX;
    // A leaf holds this many points at most: scanning a few points costs less than
    // descending to single points.
    static constexpr uint32_t LeafSize = 8;

    struct TNode {
        int32_t MinX, MinY, MaxX, MaxY; // bounding box of the subtree's points
        uint32_t Begin, End;            // slots of the subtree
        uint32_t Left = None, Right = None;
        uint32_t Parent = None;
        uint32_t First = None; // slot of the earliest active vertex of the subtree
    };

    uint32_t BuildNode(uint32_t begin, uint32_t end, uint32_t parent);
    void Search(uint32_t node, TMapPoint point, TNearestVertex& best) const;
    bool CanBeat(const TNode& node, TMapPoint point, const TNearestVertex& best) const;

    struct TEntry {
        TMapPoint Point;
        uint32_t Id;
    };

    // Slot order: the points sorted into the tree, so a subtree's points are adjacent.
    std::vector<TEntry> fEntries;    // by slot
    std::vector<int64_t> fPositions; // by slot; -1 while not active
    std::vector<uint32_t> fLeafOf;   // by slot
    std::vector<uint32_t> fSlotOf;   // by id
    std::vector<TNode> fNodes;
};

} // namespace quarn
