#pragma once
// Working storage for the rings of one polygon section, reused from section to section.
#include "compiler/core/OutlineTree.h"
#include "store/MapFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarn {

/// Rings accepted per section; further ring lines are passed over unparsed.
inline constexpr int32_t MaxRings = 64;

/// The rings of the current "[POLYGON]" section, in the order of their lines, and the
/// scratch that joining them needs. One lives in the compile state for a whole run: the
/// vectors keep their capacity, so once a run has seen a section as large as the current
/// one, reading, joining and writing it allocate nothing. There is no cap on the points
/// of a ring or of the joined outline beyond memory.
///
/// The ring being read (slot RingCount) grows at the end of Points; AcceptRing keeps it,
/// DropRing throws its points away so the next ring line reuses the slot.
struct TOutlineRings {
    /// The points of the accepted rings back to back, then those of the ring being read.
    std::vector<TMapPoint> Points;
    /// Ring r is Points[Starts[r]] up to Points[Starts[r + 1]]; Starts[RingCount] is
    /// where the ring being read begins.
    std::array<size_t, MaxRings + 1> Starts{};
    /// Accepted rings, 0 to MaxRings; each has at least one point.
    int32_t RingCount = 0;

    /// Where BridgeRings builds the joined outline before it becomes ring 0.
    std::vector<TMapPoint> JoinedOutline;
    /// BridgeRings' spatial search over the section's points.
    TOutlineTree Tree;

    /// Forgets the rings of the previous section.
    void Clear() {
        Points.clear();
        RingCount = 0;
        Starts[0] = 0;
    }

    /// Adds a point to the ring being read.
    void AddPoint(TMapPoint point) { Points.push_back(point); }
    /// Keeps the ring being read as ring RingCount. Only while RingCount < MaxRings.
    void AcceptRing() { Starts[size_t(++RingCount)] = Points.size(); }
    /// Throws away the points of the ring being read.
    void DropRing() { Points.resize(Starts[size_t(RingCount)]); }

    size_t PointCount(int32_t ring) const {
        return Starts[size_t(ring) + 1] - Starts[size_t(ring)];
    }
    std::span<const TMapPoint> Ring(int32_t ring) const {
        return std::span<const TMapPoint>(Points).subspan(Starts[size_t(ring)], PointCount(ring));
    }
};

} // namespace quarn
