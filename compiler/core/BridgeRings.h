#pragma once
// Joining the rings of a polygon into one closed outline: every further ring is entered
// from the nearest vertex of the outline built so far, walked once, and left again at
// the same vertex.
#include "compiler/core/OutlineRings.h"

#include <cstdint>

namespace quarn {

/// How BridgeRings finds the nearest pair of points. Both give the same joins.
enum class TBridgeSearch {
    Auto,       // the plain scan for small sections, the spatial search for large ones
    Exhaustive, // every outline vertex against every ring point
    Spatial,    // the k-d tree over the section's points
};

/// Above this many distance evaluations of the plain scan (summed over the rings of a
/// section), building the tree pays off; below it the scan is as fast or faster
/// (bench/bridge_bench, the small sections).
inline constexpr double SpatialSearchPairs = 20000;

/// Joins rings 1 to RingCount - 1 of `rings` into ring 0, in order. For ring k the pair
/// of outline vertex P and ring point Q with the least L1 distance is taken; ties go to
/// the lowest P, then the lowest Q. The outline becomes its vertices 0 to P, the ring from
/// Q round to Q, and its vertices P to the end. A ring whose every distance is 2147483647
/// or more is left out. On return RingCount is 1 and ring 0 is the joined outline.
/// Throws std::bad_alloc when memory runs out.
void BridgeRings(TOutlineRings& rings, TBridgeSearch search = TBridgeSearch::Auto);

} // namespace quarn
