#include "PointGrid.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarn {

namespace {

constexpr int BlockShift = 3; // blocks of 8 × 8 cells of the threshold
/// A list starts with its count of points, then the points. Its room is the count's
/// power of two at or above it, at least Room(0): a list is full when its count is such a
/// power, and then moves to a list of twice the room.
constexpr size_t HeaderWords = 1;
/// The largest thresholds whose block with its apron, 10 thresholds less 3 units, spans
/// 8-bit and 16-bit places.
constexpr int32_t LargestBytePlaceThreshold = 25;
constexpr int32_t LargestHalfPlaceThreshold = 3277;
constexpr size_t FirstIndexSlots = 64;
constexpr size_t TileWords = size_t(TPointGrid::TileSide) * TPointGrid::TileSide;
/// The lists' memory has a few words more than its lists: the last read of a list of
/// places, 16 bytes, may pass its room by up to 8 bytes. Its first words hold no list, so
/// that list number 0 means none.
constexpr size_t SlackWords = 4;
constexpr size_t UnusedWords = 4;

/// The room of a list of a class, in points.
constexpr uint64_t Room(int listClass) {
    return uint64_t(4) << listClass;
}

/// True when both differences lie strictly within the threshold: the test of a point
/// against another, where no wider compare reads a list.
constexpr bool Within(int64_t diffX, int64_t diffY, int64_t threshold) {
    return diffX > -threshold && diffX < threshold && diffY > -threshold && diffY < threshold;
}

/// True when a point of a list of 8-bit places lies within `threshold` of `place` on both
/// axes. Both are places of one block, two bytes a point, X first.
bool NearInBytePlaces(const uint32_t* list, uint16_t place, int32_t threshold) {
    const uint32_t count = list[0];
    const auto* points = reinterpret_cast<const uint8_t*>(list + HeaderWords);
#if defined(__SSE2__)
    // Eight points a compare: the distance of each place, |a - b| as the larger of the two
    // saturated differences, at most threshold - 1 or not; a point is near when both of its
    // bytes are. Reads past the count are masked off.
    const __m128i target = _mm_set1_epi16(int16_t(place));
    const __m128i most = _mm_set1_epi8(char(threshold - 1));
    for (uint32_t i = 0; i < count; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + 2 * i));
        const __m128i distance =
            _mm_or_si128(_mm_subs_epu8(eight, target), _mm_subs_epu8(target, eight));
        const __m128i within = _mm_cmpeq_epi8(_mm_min_epu8(distance, most), distance);
        auto mask = uint32_t(_mm_movemask_epi8(within));
        mask &= (mask >> 1) & 0x5555; // X and Y of each point
        if (count - i < 8)
            mask &= (uint32_t(1) << (2 * (count - i))) - 1;
        if (mask)
            return true;
    }
    return false;
#else
    const int targetX = place & 0xFF;
    const int targetY = place >> 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (Within(points[2 * i] - targetX, points[2 * i + 1] - targetY, threshold))
            return true;
    }
    return false;
#endif
}

/// The same for a list of 16-bit places, X in the low half of each word.
bool NearInHalfPlaces(const uint32_t* list, uint32_t place, int32_t threshold) {
    const uint32_t count = list[0];
    const uint32_t* points = list + HeaderWords;
#if defined(__SSE2__)
    // Four points a compare: the differences of both places in 16-bit lanes, each within
    // the threshold or not; a point is near when both of its lanes are. Reads past the
    // count are masked off.
    const __m128i target = _mm_set1_epi32(int32_t(place));
    const __m128i low = _mm_set1_epi16(int16_t(-threshold));
    const __m128i high = _mm_set1_epi16(int16_t(threshold));
    for (uint32_t i = 0; i < count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + i));
        const __m128i diff = _mm_sub_epi16(four, target);
        const __m128i within =
            _mm_and_si128(_mm_cmpgt_epi16(diff, low), _mm_cmplt_epi16(diff, high));
        auto mask = uint32_t(_mm_movemask_epi8(within));
        mask &= (mask >> 2) & 0x1111; // X and Y of each point
        if (count - i < 4)
            mask &= (uint32_t(1) << (4 * (count - i))) - 1;
        if (mask)
            return true;
    }
    return false;
#else
    const auto targetX = int32_t(place & 0xFFFF);
    const auto targetY = int32_t(place >> 16);
    for (uint32_t i = 0; i < count; ++i) {
        if (Within(int32_t(points[i] & 0xFFFF) - targetX, int32_t(points[i] >> 16) - targetY,
                   threshold))
            return true;
    }
    return false;
#endif
}

/// The same for a list of whole points, two words each.
bool NearInWholePoints(const uint32_t* list, TMapPoint point, int64_t threshold) {
    const uint32_t count = list[0];
    const uint32_t* points = list + HeaderWords;
    for (uint32_t i = 0; i < count; ++i) {
        if (Within(int64_t(int32_t(points[2 * i])) - point.X,
                   int64_t(int32_t(points[2 * i + 1])) - point.Y, threshold))
            return true;
    }
    return false;
}

} // namespace

TPointGrid::TPointGrid(int32_t threshold)
    : fThreshold(threshold),
      fReciprocal(threshold > 1 ? ~uint64_t(0) / uint32_t(threshold) + 1 : 0),
      fWhole(threshold >= 1 ? (int64_t(1) << 31) / threshold : 0),
      fRest(threshold >= 1 ? uint32_t((int64_t(1) << 31) % threshold) : 0),
      fPlaces(threshold <= LargestBytePlaceThreshold   ? TPlaces::Bytes
              : threshold <= LargestHalfPlaceThreshold ? TPlaces::Halves
                                                       : TPlaces::Whole) {
    if (threshold < 1)
        throw std::invalid_argument("point grid threshold " + std::to_string(threshold) +
                                    " is below 1");
    Clear();
}

void TPointGrid::Clear() {
    fIndex.assign(FirstIndexSlots, TIndexSlot{});
    fIndex.shrink_to_fit();
    fTileCount = 0;
    fTiles.Release();
    fTiles.resize(TileWords);
    fLastTile = 0;
    fLists.Release();
    fLists.resize(UnusedWords + SlackWords);
    std::fill(std::begin(fFree), std::end(fFree), 0);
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

size_t TPointGrid::ListWords(int listClass) const {
    const auto room = size_t(Room(listClass));
    return HeaderWords + (fPlaces == TPlaces::Bytes    ? room / 2
                          : fPlaces == TPlaces::Halves ? room
                                                       : 2 * room);
}

namespace {

size_t HashOf(int32_t x, int32_t y) {
    uint64_t h = ((uint64_t(uint32_t(x)) << 32) | uint32_t(y)) * 0x9E3779B97F4A7C15ull;
    return size_t(h ^ (h >> 32));
}

// The place of the block (x, y) in its tile: its row, then its column.
size_t InTile(int32_t x, int32_t y) {
    return (size_t(y & (TPointGrid::TileSide - 1)) << TPointGrid::TileShift) |
           size_t(x & (TPointGrid::TileSide - 1));
}

} // namespace

inline uint32_t TPointGrid::FindTile(int32_t x, int32_t y) const {
    if (fLastTile && x == fLastX && y == fLastY)
        return fLastTile;
    const size_t mask = fIndex.size() - 1;
    for (size_t i = HashOf(x, y) & mask;; i = (i + 1) & mask) {
        const TIndexSlot& slot = fIndex[i];
        if (!slot.Tile)
            return 0;
        if (slot.X == x && slot.Y == y) {
            fLastX = x;
            fLastY = y;
            fLastTile = slot.Tile;
            return slot.Tile;
        }
    }
}

uint32_t* TPointGrid::ListNumberOf(int32_t blockX, int32_t blockY) {
    const int32_t x = blockX >> TileShift;
    const int32_t y = blockY >> TileShift;
    const size_t inTile = InTile(blockX, blockY);
    if (const uint32_t tile = FindTile(x, y))
        return fTiles.data() + tile + inTile;
    // At most half used: the index holds a slot a tile, not a block, so it stays small.
    if (2 * (fTileCount + 1) > fIndex.size())
        GrowIndex();
    if (fTiles.size() + TileWords > UINT32_MAX)
        throw std::length_error("a point grid has too many blocks");
    const auto tile = uint32_t(fTiles.size());
    fTiles.resize(fTiles.size() + TileWords);
    const size_t mask = fIndex.size() - 1;
    size_t i = HashOf(x, y) & mask;
    while (fIndex[i].Tile)
        i = (i + 1) & mask;
    fIndex[i] = {x, y, tile, 0};
    ++fTileCount;
    fLastX = x;
    fLastY = y;
    fLastTile = tile;
    return fTiles.data() + tile + inTile;
}

void TPointGrid::GrowIndex() {
    decltype(fIndex) old(fIndex.size() * 2, TIndexSlot{});
    old.swap(fIndex);
    const size_t mask = fIndex.size() - 1;
    for (const TIndexSlot& slot : old) {
        if (!slot.Tile)
            continue;
        size_t i = HashOf(slot.X, slot.Y) & mask;
        while (fIndex[i].Tile)
            i = (i + 1) & mask;
        fIndex[i] = slot;
    }
}

uint32_t TPointGrid::NewList(int listClass) {
    if (const uint32_t list = fFree[listClass]) {
        fFree[listClass] = fLists[list];
        return list;
    }
    // The new list takes the slack's place, and new slack follows it.
    const size_t list = fLists.size() - SlackWords;
    const size_t end = list + ListWords(listClass) + SlackWords;
    if (end > UINT32_MAX)
        throw std::length_error("a point grid's lists exceed 16 GB");
    fLists.resize(end);
    return uint32_t(list);
}

void TPointGrid::FreeList(int listClass, uint32_t list) {
    fLists[list] = fFree[listClass];
    fFree[listClass] = list;
}

void TPointGrid::AddToBlock(int64_t blockX, int64_t blockY, TMapPoint point) {
    // Block numbers are cells divided by eight: far within 32 bits, neighbours included.
    uint32_t* number = ListNumberOf(int32_t(blockX), int32_t(blockY));
    if (!*number) {
        const uint32_t list = NewList(0);
        fLists[list] = 0;
        *number = list;
    }
    // Making a list may move the lists' memory, not the tiles: the tile holds a list's
    // number.
    const uint32_t count = fLists[*number];
    if (count >= Room(0) && (count & (count - 1)) == 0) {
        const int listClass = std::countr_zero(count) - std::countr_zero(Room(0));
        if (listClass + 1 == ListClasses)
            throw std::length_error("a point grid's block is full");
        const uint32_t larger = NewList(listClass + 1);
        std::memcpy(fLists.data() + larger, fLists.data() + *number,
                    ListWords(listClass) * sizeof(uint32_t));
        FreeList(listClass, *number);
        *number = larger;
    }
    uint32_t* list = fLists.data() + *number;
    uint32_t* points = list + HeaderWords;
    if (fPlaces == TPlaces::Whole) {
        points[2 * size_t(count)] = uint32_t(point.X);
        points[2 * size_t(count) + 1] = uint32_t(point.Y);
    } else {
        // Places from the apron's corner: 0 to 10 thresholds less 3.
        const int64_t side = int64_t(fThreshold) << BlockShift;
        const auto placeX = uint32_t(point.X - (blockX * side - (fThreshold - 1)));
        const auto placeY = uint32_t(point.Y - (blockY * side - (fThreshold - 1)));
        if (fPlaces == TPlaces::Bytes) {
            const auto place = uint16_t(placeX | (placeY << 8));
            std::memcpy(reinterpret_cast<uint8_t*>(points) + 2 * size_t(count), &place, 2);
        } else {
            points[count] = placeX | (placeY << 16);
        }
    }
    list[0] = count + 1;
}

TPointGrid::TSpot TPointGrid::SpotOf(TMapPoint point) const {
    return {point, CellOf(point.X) >> BlockShift, CellOf(point.Y) >> BlockShift};
}

void TPointGrid::Add(const TSpot& spot) {
    const int64_t threshold = fThreshold;
    const int64_t side = threshold << BlockShift;
    const TMapPoint point = spot.Point;
    const int64_t blockX = spot.BlockX;
    const int64_t blockY = spot.BlockY;
    const int64_t inX = point.X - blockX * side;
    const int64_t inY = point.Y - blockY * side;
    // The apron of the block before ends threshold - 2 units into this block, that of the
    // block after begins threshold - 1 units before its start; a block spans more than
    // twice the threshold, so no point is in the apron of a block further off.
    const int64_t fromX = blockX - (inX <= threshold - 2 ? 1 : 0);
    const int64_t toX = blockX + (inX >= side - threshold + 1 ? 1 : 0);
    const int64_t fromY = blockY - (inY <= threshold - 2 ? 1 : 0);
    const int64_t toY = blockY + (inY >= side - threshold + 1 ? 1 : 0);
    for (int64_t x = fromX; x <= toX; ++x)
        for (int64_t y = fromY; y <= toY; ++y)
            AddToBlock(x, y, point);
    ++fCount;
}

bool TPointGrid::NearAny(const TSpot& spot) const {
    if (fCount == 0)
        return false;
    const TMapPoint point = spot.Point;
    const int64_t blockX = spot.BlockX;
    const int64_t blockY = spot.BlockY;
    const auto x = int32_t(blockX);
    const auto y = int32_t(blockY);
    const uint32_t tile = FindTile(x >> TileShift, y >> TileShift);
    if (!tile)
        return false;
    const uint32_t number = fTiles[tile + InTile(x, y)];
    if (!number)
        return false;
    const uint32_t* list = fLists.data() + number;
    if (fPlaces == TPlaces::Whole)
        return NearInWholePoints(list, point, fThreshold);
    const int64_t side = int64_t(fThreshold) << BlockShift;
    const auto placeX = uint32_t(point.X - (blockX * side - (fThreshold - 1)));
    const auto placeY = uint32_t(point.Y - (blockY * side - (fThreshold - 1)));
    if (fPlaces == TPlaces::Bytes)
        return NearInBytePlaces(list, uint16_t(placeX | (placeY << 8)), fThreshold);
    return NearInHalfPlaces(list, placeX | (placeY << 16), fThreshold);
}

} // namespace quarn
