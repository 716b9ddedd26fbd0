/*
 * Finds the active vertex nearest to a point by walking a tree of bounding boxes. Build sorts the
 * entries into slots so that each node covers one run of them, and positions and leaves are kept
 * by slot. Activate and ShiftAfter leave boxes and slots alone and change only positions and the
 * nodes' First. Nearest starts at the root, and CanBeat uses box and First to skip subtrees that
 * cannot improve the best vertex.
 */
#include "OutlineTree.h"

#include <algorithm>

namespace quarn {

namespace {

// The least L1 distance from `point` to any point in the box.
int64_t DistanceToBox(TMapPoint point, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
    // An axis on which the point lies within the box adds 0: with X 10 to 20 and Y 0 to 5, the
    // point (7, 9) gives 3 + 4 = 7.
    const int64_t dx = point.X < minX   ? int64_t(minX) - point.X
                       : point.X > maxX ? int64_t(point.X) - maxX
                                        : 0;
    const int64_t dy = point.Y < minY   ? int64_t(minY) - point.Y
                       : point.Y > maxY ? int64_t(point.Y) - maxY
                                        : 0;
    return dx + dy;
}

} // namespace

void TOutlineTree::Build(std::span<const TMapPoint> points) {
    const auto count = static_cast<uint32_t>(points.size());
    fEntries.resize(count);
    for (uint32_t id = 0; id < count; ++id)
        fEntries[id] = {points[id], id};
    fPositions.assign(count, -1);
    fLeafOf.resize(count);
    fNodes.clear();
    if (count > 0)
        BuildNode(0, count, None);
    // Slots are final only now, as BuildNode reorders the entries; each entry's Id leads back to
    // the caller's numbering.
    fSlotOf.resize(count);
    for (uint32_t slot = 0; slot < count; ++slot)
        fSlotOf[fEntries[slot].Id] = slot;
}

uint32_t TOutlineTree::BuildNode(uint32_t begin, uint32_t end, uint32_t parent) {
    TNode node{};
    node.MinX = node.MinY = INT32_MAX;
    node.MaxX = node.MaxY = INT32_MIN;
    for (uint32_t slot = begin; slot < end; ++slot) {
        const TMapPoint p = fEntries[slot].Point;
        node.MinX = std::min(node.MinX, p.X);
        node.MaxX = std::max(node.MaxX, p.X);
        node.MinY = std::min(node.MinY, p.Y);
        node.MaxY = std::max(node.MaxY, p.Y);
    }
    node.Begin = begin;
    node.End = end;
    node.Parent = parent;
    const auto index = static_cast<uint32_t>(fNodes.size());
    fNodes.push_back(node);

    if (end - begin <= LeafSize) {
        for (uint32_t slot = begin; slot < end; ++slot)
            fLeafOf[slot] = index;
        return index;
    }
    // Split the wider side at its median, so the tree stays balanced whatever the shape.
    const bool byX = int64_t(node.MaxX) - node.MinX >= int64_t(node.MaxY) - node.MinY;
    // Nine points split into 4 and 5. Both halves hold points even when all coordinates are equal,
    // so the recursion ends.
    const uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(fEntries.begin() + begin, fEntries.begin() + mid, fEntries.begin() + end,
                     [byX](const TEntry& a, const TEntry& b) {
                         return byX ? a.Point.X < b.Point.X : a.Point.Y < b.Point.Y;
                     });
    // These calls may grow fNodes and move its nodes, so the links are set afterwards by index,
    // not through a reference.
    const uint32_t left = BuildNode(begin, mid, index);
    const uint32_t right = BuildNode(mid, end, index);
    fNodes[index].Left = left;
    fNodes[index].Right = right;
    return index;
}

// When a ring is inserted, ShiftAfter has to come first: a ring put in after vertex 4 starts at
// position 5, and a later shift would move its own points too.
void TOutlineTree::Activate(uint32_t id, int64_t position) {
    const uint32_t slot = fSlotOf[id];
    fPositions[slot] = position;
    // Up from the leaf as long as this vertex comes first in the subtree; above the first
    // node where it does not, it cannot either.
    for (uint32_t node = fLeafOf[slot]; node != None; node = fNodes[node].Parent) {
        TNode& n = fNodes[node];
        if (n.First != None && fPositions[n.First] < position)
            break;
        n.First = slot;
    }
}

void TOutlineTree::ShiftAfter(int64_t position, int64_t by) {
    // Inactive points hold -1 and stay put.
    for (int64_t& p : fPositions)
        p += p > position ? by : 0;
}

bool TOutlineTree::CanBeat(const TNode& node, TMapPoint point, const TNearestVertex& best) const {
    if (node.First == None)
        return false;
    // The box also covers inactive points, so the bound can be below the distance to the nearest
    // active vertex but never above it.
    const int64_t bound = DistanceToBox(point, node.MinX, node.MinY, node.MaxX, node.MaxY);
    if (bound != best.Distance)
        return bound < best.Distance;
    // Only a tie is possible in here; it wins only if the subtree's earliest vertex is
    // earlier than the best one.
    return fPositions[node.First] < best.Position;
}

void TOutlineTree::Search(uint32_t index, TMapPoint point, TNearestVertex& best) const {
    const TNode& node = fNodes[index];
    if (node.Left == None) {
        for (uint32_t slot = node.Begin; slot < node.End; ++slot) {
            const int64_t position = fPositions[slot];
            if (position < 0)
                continue;
            const int64_t d = L1Distance(point, fEntries[slot].Point);
            if (d < best.Distance || (d == best.Distance && position < best.Position))
                best = {d, position};
        }
        return;
    }
    const TNode& left = fNodes[node.Left];
    const TNode& right = fNodes[node.Right];
    const int64_t toLeft = DistanceToBox(point, left.MinX, left.MinY, left.MaxX, left.MaxY);
    const int64_t toRight = DistanceToBox(point, right.MinX, right.MinY, right.MaxX, right.MaxY);
    // The nearer side goes first because what it finds tightens best, and the farther side is then
    // checked against that new value.
    const uint32_t nearer = toLeft <= toRight ? node.Left : node.Right;
    const uint32_t farther = toLeft <= toRight ? node.Right : node.Left;
    if (CanBeat(fNodes[nearer], point, best))
        Search(nearer, point, best);
    if (CanBeat(fNodes[farther], point, best))
        Search(farther, point, best);
}

bool TOutlineTree::Nearest(TMapPoint point, TNearestVertex& best) const {
    // Before the first Activate the root has no First, so the search ends here with best
    // unchanged.
    if (fNodes.empty() || !CanBeat(fNodes[0], point, best))
        return false;
    const TNearestVertex before = best;
    Search(0, point, best);
    return best.Position != before.Position || best.Distance != before.Distance;
}

} // namespace quarn
