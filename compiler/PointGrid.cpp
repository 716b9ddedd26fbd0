#include "PointGrid.h"

#include <stdexcept>
#include <string>

namespace quarn {

namespace {

constexpr size_t InitialSlots = 1024;

} // namespace

TPointGrid::TPointGrid(int32_t threshold) : fThreshold(threshold) {
    if (threshold < 1)
        throw std::invalid_argument("point grid threshold " + std::to_string(threshold) +
                                    " is below 1");
    Clear();
}

void TPointGrid::Clear() {
    fSlots.assign(InitialSlots, TSlot{0, 0, {}, EmptySlot});
    fSlots.shrink_to_fit();
    fUsedSlots = 0;
    fEntries.clear();
    fCount = 0;
}

int32_t TPointGrid::CellOf(int32_t coordinate) const {
    // Rounds towards minus infinity, so that cell 0 does not cover the negative side too.
    // The result fits 32 bits since the threshold is at least 1.
    const int64_t q = int64_t(coordinate) / fThreshold;
    return int32_t((int64_t(coordinate) % fThreshold < 0) ? q - 1 : q);
}

size_t TPointGrid::HomeSlot(int32_t cellX, int32_t cellY) const {
    // The 4 × 4 block of the cell is hashed; the cell's place in its block picks one of
    // 16 neighbouring slots.
    const uint64_t block = (uint64_t(uint32_t(cellX >> 2)) << 32) | uint32_t(cellY >> 2);
    uint64_t h = block * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    const uint64_t slot = (h << 4) | (uint64_t(cellX & 3) << 2) | uint64_t(cellY & 3);
    return size_t(slot) & (fSlots.size() - 1);
}

size_t TPointGrid::FindSlot(int32_t cellX, int32_t cellY) const {
    const size_t mask = fSlots.size() - 1;
    size_t i = HomeSlot(cellX, cellY);
    while (fSlots[i].Older != EmptySlot && (fSlots[i].CellX != cellX || fSlots[i].CellY != cellY))
        i = (i + 1) & mask;
    return i;
}

void TPointGrid::Grow() {
    decltype(fSlots) old(fSlots.size() * 2, TSlot{0, 0, {}, EmptySlot});
    old.swap(fSlots);
    for (const TSlot& slot : old)
        if (slot.Older != EmptySlot)
            fSlots[FindSlot(slot.CellX, slot.CellY)] = slot;
}

void TPointGrid::Add(TMapPoint point) {
    const int32_t cellX = CellOf(point.X);
    const int32_t cellY = CellOf(point.Y);
    size_t i = FindSlot(cellX, cellY);
    if (fSlots[i].Older == EmptySlot) {
        if (2 * (fUsedSlots + 1) > fSlots.size()) {
            Grow();
            i = FindSlot(cellX, cellY);
        }
        ++fUsedSlots;
        fSlots[i] = {cellX, cellY, point, -1};
    } else {
        fEntries.push_back({fSlots[i].Newest, fSlots[i].Older});
        fSlots[i].Newest = point;
        fSlots[i].Older = int32_t(fEntries.size() - 1);
    }
    ++fCount;
}

bool TPointGrid::Near(TMapPoint a, TMapPoint b) const {
    const int64_t diffX = int64_t(a.X) - b.X;
    const int64_t diffY = int64_t(a.Y) - b.Y;
    return diffX > -fThreshold && diffX < fThreshold && diffY > -fThreshold && diffY < fThreshold;
}

bool TPointGrid::NearAny(TMapPoint point) const {
    if (fCount == 0)
        return false;
    const int32_t cellX = CellOf(point.X);
    const int32_t cellY = CellOf(point.Y);
    for (int32_t dx = -1; dx <= 1; ++dx) {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            // Past the ends of the 32-bit range the neighbour wraps onto a cell at the far
            // side; that only adds candidates, which the exact comparison turns down.
            const auto neighbourX = int32_t(uint32_t(cellX) + uint32_t(dx));
            const auto neighbourY = int32_t(uint32_t(cellY) + uint32_t(dy));
            const TSlot& slot = fSlots[FindSlot(neighbourX, neighbourY)];
            if (slot.Older == EmptySlot)
                continue;
            if (Near(slot.Newest, point))
                return true;
            for (int32_t e = slot.Older; e >= 0; e = fEntries[size_t(e)].Older)
                if (Near(fEntries[size_t(e)].Point, point))
                    return true;
        }
    }
    return false;
}

} // namespace quarn
