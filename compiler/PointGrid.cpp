#include "PointGrid.h"

#include "compiler/BitCount.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quarn {

namespace {

constexpr int TileShift = 3; // tiles of 8 × 8 cells, one bit of a 64-bit word each
constexpr int64_t TileMask = (int64_t(1) << TileShift) - 1;
/// A cell entry packs the point's place in its cell as X × 256 + Y, which needs a
/// threshold of at most 255; the value below is then never a place.
constexpr int32_t LargestPackedThreshold = 255;
constexpr uint16_t CrowdedCell = 0xFFFF;
/// A tile starts with its occupied cells' bits (four 16-bit words), then the entries of
/// those cells in the order of their bits.
constexpr size_t HeaderWords = 4;
/// The number of entries a tile of each class has room for; 64 is a full tile. Small
/// classes hold the many tiles of scattered points in 16 or 32 bytes.
constexpr int Capacities[] = {4, 12, 28, 64};
constexpr size_t FirstIndexSlots = 64;
/// Blocks of tiles double from 4 kB up to 4 MB, so that the grids of small files stay
/// small and large ones use huge pages.
constexpr size_t FirstBlockWords = size_t(2) << 10;
constexpr size_t LargestBlockWords = size_t(2) << 20;

int ClassOf(int count) {
    return count <= Capacities[0] ? 0 : count <= Capacities[1] ? 1 : count <= Capacities[2] ? 2 : 3;
}

size_t TileWords(int tileClass) {
    return HeaderWords + size_t(Capacities[tileClass]);
}

uint64_t Occupied(const uint16_t* tile) {
    uint64_t bits;
    std::memcpy(&bits, tile, sizeof bits);
    return bits;
}

void SetOccupied(uint16_t* tile, uint64_t bits) {
    std::memcpy(tile, &bits, sizeof bits);
}

uint64_t CellKey(int64_t cellX, int64_t cellY) {
    return (uint64_t(uint32_t(cellX)) << 32) | uint32_t(cellY);
}

} // namespace

TPointGrid::TPointGrid(int32_t threshold)
    : fThreshold(threshold),
      fReciprocal(threshold > 1 ? ~uint64_t(0) / uint32_t(threshold) + 1 : 0),
      fWhole(threshold >= 1 ? (int64_t(1) << 31) / threshold : 0),
      fRest(threshold >= 1 ? uint32_t((int64_t(1) << 31) % threshold) : 0),
      fPacked(threshold <= LargestPackedThreshold) {
    if (threshold < 1)
        throw std::invalid_argument("point grid threshold " + std::to_string(threshold) +
                                    " is below 1");
    Clear();
}

void TPointGrid::Clear() {
    fIndex.assign(FirstIndexSlots, TIndexSlot{});
    fIndex.shrink_to_fit();
    fTiles = 0;
    for (TTilePool& pool : fPools)
        pool = TTilePool{};
    fCrowded.clear();
    fCount = 0;
}

int64_t TPointGrid::CellOf(int32_t coordinate) const {
    // Rounds towards minus infinity, so that cell 0 does not cover the negative side too.
    if (fThreshold == 1)
        return coordinate;
    // With coordinate + 2^31 = Whole × threshold + Rest + r, the cell is
    // floor(r / threshold) - Whole, and -Whole - 1 when r would be negative. For any r
    // below 2^32, floor(r × Reciprocal / 2^64) is floor(r / threshold).
    const uint32_t shifted = uint32_t(coordinate) ^ 0x80000000u;
    if (shifted < fRest)
        return -fWhole - 1;
    const auto quotient =
        uint64_t((static_cast<unsigned __int128>(shifted - fRest) * fReciprocal) >> 64);
    return int64_t(quotient) - fWhole;
}

inline TPointGrid::TIndexSlot* TPointGrid::FindSlot(int32_t tileX, int32_t tileY) const {
    // The 2 × 2 block of the tile is hashed and its four tiles share four neighbouring
    // slots, one cache line: a look-up near a tile border mostly reads no other line.
    const uint64_t block = (uint64_t(uint32_t(tileX >> 1)) << 32) | uint32_t(tileY >> 1);
    uint64_t h = block * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    const size_t mask = fIndex.size() - 1;
    size_t i = size_t((h << 2) | (uint64_t(tileX & 1) << 1) | uint64_t(tileY & 1)) & mask;
    // The index is only read here; Add writes through the slot it gets.
    auto* slots = const_cast<TIndexSlot*>(fIndex.data());
    while (slots[i].Tile && (slots[i].TileX != tileX || slots[i].TileY != tileY))
        i = (i + 1) & mask;
    return &slots[i];
}

inline const uint16_t* TPointGrid::FindTile(int64_t tileX, int64_t tileY) const {
    // Neighbours of cells at the ends of the 32-bit range give tiles just beyond them;
    // those still fit 32 bits, since a tile spans 8 cells.
    return FindSlot(int32_t(tileX), int32_t(tileY))->Tile;
}

void TPointGrid::GrowIndex() {
    decltype(fIndex) old(fIndex.size() * 2, TIndexSlot{});
    old.swap(fIndex);
    for (const TIndexSlot& slot : old)
        if (slot.Tile)
            *FindSlot(slot.TileX, slot.TileY) = slot;
}

uint16_t* TPointGrid::NewTile(int tileClass) {
    TTilePool& pool = fPools[tileClass];
    if (pool.Free) {
        uint16_t* tile = pool.Free;
        std::memcpy(&pool.Free, tile, sizeof pool.Free);
        return tile;
    }
    const size_t words = TileWords(tileClass);
    if (pool.Blocks.empty() || pool.UsedInLast + words > pool.Blocks.back().size()) {
        const size_t blockWords = std::min(
            LargestBlockWords, FirstBlockWords << std::min<size_t>(pool.Blocks.size(), 10));
        pool.Blocks.emplace_back(blockWords / words * words);
        pool.UsedInLast = 0;
    }
    uint16_t* tile = pool.Blocks.back().data() + pool.UsedInLast;
    pool.UsedInLast += words;
    return tile;
}

void TPointGrid::FreeTile(int tileClass, uint16_t* tile) {
    TTilePool& pool = fPools[tileClass];
    std::memcpy(tile, &pool.Free, sizeof pool.Free);
    pool.Free = tile;
}

void TPointGrid::Add(TMapPoint point) {
    const int64_t cellX = CellOf(point.X);
    const int64_t cellY = CellOf(point.Y);
    const auto tileX = int32_t(cellX >> TileShift);
    const auto tileY = int32_t(cellY >> TileShift);
    TIndexSlot* slot = FindSlot(tileX, tileY);
    if (!slot->Tile) {
        if (2 * (fTiles + 1) > fIndex.size()) {
            GrowIndex();
            slot = FindSlot(tileX, tileY);
        }
        uint16_t* tile = NewTile(0);
        SetOccupied(tile, 0);
        *slot = {tileX, tileY, tile};
        ++fTiles;
    }
    uint16_t* tile = slot->Tile;
    const uint64_t occupied = Occupied(tile);
    const int bit = int(((cellY & TileMask) << TileShift) | (cellX & TileMask));
    const uint64_t bitMask = uint64_t(1) << bit;
    const int rank = CountBits(occupied & (bitMask - 1));
    const uint16_t entry =
        fPacked ? uint16_t(((point.X - cellX * fThreshold) << 8) | (point.Y - cellY * fThreshold))
                : CrowdedCell;
    if (occupied & bitMask) {
        // A second point in the cell: all of the cell's points go to the side table.
        uint16_t& old = tile[HeaderWords + size_t(rank)];
        std::vector<TMapPoint>& points = fCrowded[CellKey(cellX, cellY)];
        if (old != CrowdedCell) {
            points.push_back({int32_t(cellX * fThreshold + (old >> 8)),
                              int32_t(cellY * fThreshold + (old & 0xFF))});
            old = CrowdedCell;
        }
        points.push_back(point);
    } else {
        const int count = CountBits(occupied);
        const int tileClass = ClassOf(count);
        if (count == Capacities[tileClass]) {
            uint16_t* larger = NewTile(tileClass + 1);
            std::memcpy(larger, tile, (HeaderWords + size_t(count)) * sizeof *tile);
            FreeTile(tileClass, tile);
            slot->Tile = tile = larger;
        }
        uint16_t* entries = tile + HeaderWords;
        std::memmove(entries + rank + 1, entries + rank, size_t(count - rank) * sizeof *tile);
        entries[rank] = entry;
        if (entry == CrowdedCell)
            fCrowded[CellKey(cellX, cellY)].push_back(point);
        SetOccupied(tile, occupied | bitMask);
    }
    ++fCount;
}

bool TPointGrid::Near(TMapPoint a, TMapPoint b) const {
    const int64_t diffX = int64_t(a.X) - b.X;
    const int64_t diffY = int64_t(a.Y) - b.Y;
    return diffX > -fThreshold && diffX < fThreshold && diffY > -fThreshold && diffY < fThreshold;
}

bool TPointGrid::NearInCrowdedCell(int64_t cellX, int64_t cellY, TMapPoint point) const {
    const auto found = fCrowded.find(CellKey(cellX, cellY));
    if (found == fCrowded.end())
        return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](TMapPoint q) { return Near(q, point); });
}

bool TPointGrid::NearAny(TMapPoint point) const {
    if (fCount == 0)
        return false;
    const int64_t cellX = CellOf(point.X);
    const int64_t cellY = CellOf(point.Y);
    const int64_t placeX = point.X - cellX * fThreshold;
    const int64_t placeY = point.Y - cellY * fThreshold;
    // The 3 × 3 cells around the point lie in one tile, or in two or four. Cells past the
    // ends of the 32-bit range are never occupied, so they need no special case.
    for (int64_t tileX = (cellX - 1) >> TileShift; tileX <= (cellX + 1) >> TileShift; ++tileX) {
        const int64_t baseX = tileX << TileShift;
        const auto lowX = int(std::max<int64_t>(cellX - 1 - baseX, 0));
        const auto highX = int(std::min<int64_t>(cellX + 1 - baseX, TileMask));
        const uint64_t row = (uint64_t(2) << highX) - (uint64_t(1) << lowX);
        for (int64_t tileY = (cellY - 1) >> TileShift; tileY <= (cellY + 1) >> TileShift; ++tileY) {
            const uint16_t* tile = FindTile(tileX, tileY);
            if (!tile)
                continue;
            const int64_t baseY = tileY << TileShift;
            const auto lowY = int(std::max<int64_t>(cellY - 1 - baseY, 0));
            const auto highY = int(std::min<int64_t>(cellY + 1 - baseY, TileMask));
            uint64_t window = 0;
            for (int y = lowY; y <= highY; ++y)
                window |= row << (y << TileShift);
            const uint64_t occupied = Occupied(tile);
            for (uint64_t candidates = occupied & window; candidates != 0;
                 candidates &= candidates - 1) {
                const int bit = std::countr_zero(candidates);
                const uint16_t entry =
                    tile[HeaderWords + size_t(CountBits(occupied & ((uint64_t(1) << bit) - 1)))];
                const int64_t otherX = baseX + (bit & TileMask);
                const int64_t otherY = baseY + (bit >> TileShift);
                if (entry == CrowdedCell) {
                    if (NearInCrowdedCell(otherX, otherY, point))
                        return true;
                    continue;
                }
                // Both points as cell and place: the difference is exact in 64 bits.
                const int64_t diffX = (otherX - cellX) * fThreshold + (entry >> 8) - placeX;
                const int64_t diffY = (otherY - cellY) * fThreshold + (entry & 0xFF) - placeY;
                if (diffX > -fThreshold && diffX < fThreshold && diffY > -fThreshold &&
                    diffY < fThreshold)
                    return true;
            }
        }
    }
    return false;
}

} // namespace quarn
