#include "PointGrid.h"

#include <stdexcept>
#include <string>

namespace quarn {

TPointGrid::TPointGrid(int32_t threshold) : fThreshold(threshold) {
    if (threshold < 1)
        throw std::invalid_argument("point grid threshold " + std::to_string(threshold) +
                                    " is below 1");
}

void TPointGrid::Clear() {
    fNewest.clear();
    fEntries.clear();
}

int64_t TPointGrid::CellOf(int32_t coordinate) const {
    // Rounds towards minus infinity, so that cell 0 does not cover the negative side too.
    const int64_t q = int64_t(coordinate) / fThreshold;
    return (int64_t(coordinate) % fThreshold < 0) ? q - 1 : q;
}

uint64_t TPointGrid::CellKey(int64_t cellX, int64_t cellY) {
    // Cells beyond the 32-bit range (neighbours of the outermost cells when the threshold
    // is 1) wrap onto cells at the far side; that only adds candidates, which the exact
    // comparison then turns down.
    return (uint64_t(uint32_t(cellX)) << 32) | uint32_t(cellY);
}

void TPointGrid::Add(TMapPoint point) {
    const uint64_t key = CellKey(CellOf(point.X), CellOf(point.Y));
    const int32_t index = int32_t(fEntries.size());
    const auto [it, inserted] = fNewest.try_emplace(key, index);
    fEntries.push_back({point, inserted ? -1 : it->second});
    if (!inserted) it->second = index;
}

bool TPointGrid::NearAny(TMapPoint point) const {
    if (fEntries.empty()) return false;
    const int64_t cellX = CellOf(point.X);
    const int64_t cellY = CellOf(point.Y);
    for (int64_t dx = -1; dx <= 1; ++dx) {
        for (int64_t dy = -1; dy <= 1; ++dy) {
            const auto it = fNewest.find(CellKey(cellX + dx, cellY + dy));
            if (it == fNewest.end()) continue;
            for (int32_t i = it->second; i >= 0; i = fEntries[size_t(i)].Next) {
                const TMapPoint other = fEntries[size_t(i)].Point;
                const int64_t diffX = int64_t(other.X) - point.X;
                const int64_t diffY = int64_t(other.Y) - point.Y;
                if (diffX > -fThreshold && diffX < fThreshold && diffY > -fThreshold &&
                    diffY < fThreshold)
                    return true;
            }
        }
    }
    return false;
}

} // namespace quarn
