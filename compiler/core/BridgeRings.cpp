#include "BridgeRings.h"

#include <algorithm>
#include <limits>
#include <span>

namespace quarn {

namespace {

struct TBridge {
    bool Found = false;
    size_t OutlineIndex = 0; // P
    size_t RingIndex = 0;    // Q
};

// Scan order decides ties: the first pair found at the least distance stays.
TBridge ScanBridge(std::span<const TMapPoint> outline, std::span<const TMapPoint> ring) {
    TBridge bridge;
    int64_t best = std::numeric_limits<int32_t>::max();
    for (size_t i = 0; i < outline.size(); ++i) {
        const TMapPoint vertex = outline[i];
        for (size_t j = 0; j < ring.size(); ++j) {
            const int64_t d = L1Distance(vertex, ring[j]);
            if (d < best) {
                best = d;
                bridge = {true, i, j};
            }
        }
    }
    return bridge;
}

// The tree answers, per ring point, the best vertex (least distance, then lowest P); it
// replaces the best so far only when strictly better, so the lowest Q keeps a tie.
TBridge TreeBridge(const TOutlineTree& tree, std::span<const TMapPoint> ring) {
    TBridge bridge;
    TNearestVertex best;
    for (size_t j = 0; j < ring.size(); ++j) {
        if (tree.Nearest(ring[j], best))
            bridge = {true, size_t(best.Position), j};
    }
    return bridge;
}

// outline[0..P], ring[Q..m-1], ring[0..Q], outline[P..n-1]: the tail moves once, then the
// ring fills the gap.
void Splice(std::vector<TMapPoint>& outline, size_t p, std::span<const TMapPoint> ring, size_t q) {
    const size_t n = outline.size();
    const size_t m = ring.size();
    outline.resize(n + m + 2);
    std::move_backward(outline.begin() + ptrdiff_t(p), outline.begin() + ptrdiff_t(n),
                       outline.end());
    auto out =
        std::copy(ring.begin() + ptrdiff_t(q), ring.end(), outline.begin() + ptrdiff_t(p + 1));
    std::copy(ring.begin(), ring.begin() + ptrdiff_t(q + 1), out);
}

// The distance evaluations of the plain scan if every ring is joined.
double ScanPairs(const TOutlineRings& rings) {
    double pairs = 0;
    double outline = double(rings.PointCount(0));
    for (int32_t k = 1; k < rings.RingCount; ++k) {
        const double m = double(rings.PointCount(k));
        pairs += outline * m;
        outline += m + 2;
    }
    return pairs;
}

} // namespace

void BridgeRings(TOutlineRings& rings, TBridgeSearch search) {
    std::vector<TMapPoint>& outline = rings.JoinedOutline;
    const std::span<const TMapPoint> first = rings.Ring(0);
    outline.assign(first.begin(), first.end());

    bool spatial = search == TBridgeSearch::Spatial ||
                   (search == TBridgeSearch::Auto && ScanPairs(rings) > SpatialSearchPairs);
    // Tree ids are 32-bit; no real section comes near.
    if (rings.Points.size() >= std::numeric_limits<uint32_t>::max())
        spatial = false;
    TOutlineTree& tree = rings.Tree;
    if (spatial) {
        tree.Build(rings.Points);
        for (size_t j = 0; j < first.size(); ++j)
            tree.Activate(uint32_t(rings.Starts[0] + j), int64_t(j));
    }

    for (int32_t k = 1; k < rings.RingCount; ++k) {
        const std::span<const TMapPoint> ring = rings.Ring(k);
        const TBridge bridge = spatial ? TreeBridge(tree, ring) : ScanBridge(outline, ring);
        if (!bridge.Found)
            continue; // too far from every vertex: left out
        const size_t p = bridge.OutlineIndex;
        const size_t q = bridge.RingIndex;
        const size_t m = ring.size();
        Splice(outline, p, ring, q);
        if (spatial) {
            // Vertices after P moved up by m + 2; ring point j now stands (j - Q) mod m
            // places after P + 1. The second copies of P and Q are not indexed.
            tree.ShiftAfter(int64_t(p), int64_t(m + 2));
            const size_t start = rings.Starts[size_t(k)];
            for (size_t j = 0; j < m; ++j) {
                const size_t offset = j >= q ? j - q : j + m - q;
                tree.Activate(uint32_t(start + j), int64_t(p + 1 + offset));
            }
        }
    }

    // The joined outline becomes ring 0; the rings' storage is kept for the next join.
    rings.Points.swap(outline);
    rings.RingCount = 1;
    rings.Starts[0] = 0;
    rings.Starts[1] = rings.Points.size();
}

} // namespace quarn
