// The compiled-map layout, checked against hand-written bytes.
#include "store/MapFormat.h"
#include "store/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quarn;

namespace {

std::vector<uint8_t> Bytes(const TMemoryStream& s) {
    return {s.Bytes().begin(), s.Bytes().end()};
}

std::vector<uint8_t> HeaderBytes(const TMapBounds& b) {
    std::vector<uint8_t> out(BoundsHeaderSize);
    EncodeBounds(b, out.data());
    return out;
}

} // namespace

TEST(MapFormat, EmptyBoundsBytes) {
    EXPECT_EQ(HeaderBytes(EmptyBounds),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0xFF,
                                    0xFF, 0xFF, 0x7F}));
    const std::vector<uint8_t> bytes = HeaderBytes({-1, 2, 3, -4});
    EXPECT_EQ(DecodeBounds(bytes.data()), (TMapBounds{-1, 2, 3, -4}));
}

TEST(MapFormat, HouseNumberRecordBytes) {
    TMemoryStream buffer;
    const TMapPoint point{1000, -2000};
    const uint8_t label[] = {'1', '2'};
    WriteRecord(buffer, {1, rkNumber, 2}, {&point, 1}, label);
    EXPECT_EQ(Bytes(buffer),
              (std::vector<uint8_t>{0x01, 0x00, 0x33, 0x02, 0xE8, 0x03, 0x00, 0x00, 0x30, 0xF8,
                                    0xFF, 0xFF, 0x31, 0x32, 0x00, 0x00}));
}

TEST(MapFormat, LabelFieldSizes) {
    const struct {
        uint32_t labelLen, field;
    } cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 8}, {6, 8}, {7, 8}, {8, 12}, {252, 256}, {255, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(LabelFieldSize(c.labelLen), c.field) << c.labelLen;

    // A 4-byte label is followed by four zero bytes: the record is 20 bytes.
    TMemoryStream buffer;
    const TMapPoint point{};
    const uint8_t label[] = {'1', '2', '3', 'A'};
    WriteRecord(buffer, {1, rkNumberNear, 4}, {&point, 1}, label);
    ASSERT_EQ(buffer.Size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes().begin() + 12, buffer.Bytes().end()),
              (std::vector<uint8_t>{'1', '2', '3', 'A', 0, 0, 0, 0}));
}

TEST(MapFormat, BuildingOfThreePoints) {
    TMemoryStream buffer;
    const TMapPoint points[] = {{1, 2}, {3, 4}, {5, 6}};
    WriteRecord(buffer, {3, rkBuilding, 0}, points);
    ASSERT_EQ(buffer.Size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes().begin(), buffer.Bytes().begin() + 8),
              (std::vector<uint8_t>{0x03, 0x00, 0x13, 0x00, 1, 0, 0, 0}));
}

// The record view reads hand-written bytes: little-endian points of either sign, the label
// without its padding, and padding that is not zero as it stands.
TEST(MapFormat, RecordViewReadsTheBytes) {
    std::vector<uint8_t> map(BoundsHeaderSize);
    const std::vector<uint8_t> records = {
        0x03, 0x00, 0x13, 0x00,                         // building of 3 points
        0xE8, 0x03, 0x00, 0x00, 0x30, 0xF8, 0xFF, 0xFF, // (1000, -2000)
        0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, // (INT32_MAX, INT32_MIN)
        0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // (1, 2)
        0x01, 0x00, 0x34, 0x03,                         // house number near a cluster
        0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, // (65536, -1)
        0x37, 0x2F, 0x32, 0x41,                         // "7/2", padded with 'A'
    };
    map.insert(map.end(), records.begin(), records.end());

    struct TSeen {
        uint64_t Offset, Size;
        uint8_t Kind;
        std::vector<TMapPoint> Points;
        std::string Label;
        std::vector<uint8_t> Padding;
    };
    std::vector<TSeen> seen;
    ASSERT_TRUE(
        WalkCompiledMap(map, [&](const TRecordView& record) {
            TSeen s{
                record.Offset(), record.Size(), record.Kind(), {}, std::string(record.Label()), {}};
            for (size_t i = 0; i < record.Count(); ++i)
                s.Points.push_back(record.Point(i));
            s.Padding.assign(record.LabelPadding().begin(), record.LabelPadding().end());
            seen.push_back(s);
        }).WellFormed);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Offset, 16u);
    EXPECT_EQ(seen[0].Size, 28u);
    EXPECT_EQ(seen[0].Kind, rkBuilding);
    EXPECT_EQ(seen[0].Points,
              (std::vector<TMapPoint>{{1000, -2000}, {INT32_MAX, INT32_MIN}, {1, 2}}));
    EXPECT_EQ(seen[0].Label, "");
    EXPECT_TRUE(seen[0].Padding.empty());
    EXPECT_EQ(seen[1].Offset, 44u);
    EXPECT_EQ(seen[1].Size, 16u);
    EXPECT_EQ(seen[1].Kind, rkNumberNear);
    EXPECT_EQ(seen[1].Points, (std::vector<TMapPoint>{{65536, -1}}));
    EXPECT_EQ(seen[1].Label, "7/2");
    EXPECT_EQ(seen[1].Padding, (std::vector<uint8_t>{0x41}));
}

TEST(MapFormat, UnionBounds) {
    const TMapBounds b{10, 50, 40, 20};
    EXPECT_EQ(UnionBounds(EmptyBounds, b), b);
    EXPECT_EQ(UnionBounds(b, EmptyBounds), b);
    EXPECT_EQ(UnionBounds(EmptyBounds, EmptyBounds), EmptyBounds);
    EXPECT_EQ(UnionBounds(b, {30, 60, 45, -5}), (TMapBounds{10, 60, 45, -5}));

    TMapBounds widened = EmptyBounds;
    WidenBounds(widened, {7, -3});
    EXPECT_EQ(widened, (TMapBounds{7, -3, 7, -3}));
}

TEST(MapFormat, WalkFindsTheFirstFault) {
    TMemoryStream map;
    map.SetPosition(BoundsHeaderSize);
    const TMapPoint points[] = {{1, 2}, {3, 4}, {5, 6}};
    WriteRecord(map, {3, rkBuilding, 0}, points);
    const uint8_t label[] = {'9'};
    WriteRecord(map, {1, rkNumber, 1}, {points, 1}, label);
    std::vector<uint8_t> data = Bytes(map);

    std::vector<uint64_t> offsets;
    const TMapWalk good = WalkCompiledMap(
        data, [&](const TRecordView& record) { offsets.push_back(record.Offset()); });
    EXPECT_TRUE(good.WellFormed);
    EXPECT_EQ(good.RecordCount, 2u);
    EXPECT_EQ(offsets, (std::vector<uint64_t>{16, 44}));

    std::vector<uint8_t> cut(data.begin(), data.end() - 1);
    const TMapWalk truncated = WalkCompiledMap(cut);
    EXPECT_FALSE(truncated.WellFormed);
    EXPECT_EQ(truncated.FaultOffset, 44u);

    data[16 + 2] = 7; // unknown kind
    const TMapWalk unknown = WalkCompiledMap(data);
    EXPECT_FALSE(unknown.WellFormed);
    EXPECT_EQ(unknown.FaultOffset, 16u);
    EXPECT_NE(unknown.FaultReason.find("kind 7"), std::string::npos);

    EXPECT_FALSE(WalkCompiledMap(std::vector<uint8_t>(15)).WellFormed);
    EXPECT_TRUE(WalkCompiledMap(std::vector<uint8_t>(16)).WellFormed);
}

TEST(MemoryStream, WritesPastTheEndExtendAndClearReleases) {
    TMemoryStream s;
    s.SetPosition(16);
    const uint8_t b[] = {1, 2, 3};
    s.Write(b, 3);
    EXPECT_EQ(s.Size(), 19u);
    EXPECT_EQ(s.Bytes()[0], 0);
    s.SetPosition(0);
    uint8_t out[3];
    s.SetPosition(16);
    s.Read(out, 3);
    EXPECT_EQ(out[2], 3);
    EXPECT_THROW(s.Read(out, 1), std::out_of_range);
    s.Clear();
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.Position(), 0u);
}

// The stream against a plain vector through writes past the end, cuts and regrowth, from a
// few bytes on the heap to tens of megabytes in a remapped block: the contents must stay,
// and every byte not written must read as zero, also where earlier bytes were cut off.
TEST(MemoryStream, GrowsKeepingContentsAndZeros) {
    TMemoryStream s;
    std::vector<uint8_t> model;
    uint64_t seed = 12345;
    const auto next = [&seed](uint64_t bound) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return (seed >> 33) % bound;
    };
    const auto check = [&](const char* step, uint64_t size) {
        ASSERT_EQ(s.Size(), model.size()) << step << " " << size;
        ASSERT_TRUE(std::equal(model.begin(), model.end(), s.Bytes().begin()))
            << step << " " << size;
    };
    // Sizes that cross the heap's limit, the first huge page and several doublings.
    const uint64_t sizes[] = {3,       100,     4000,    700000,  1 << 20, (1 << 20) + 1,
                              3 << 20, 5000000, 9 << 20, 40 << 20};
    uint8_t fill = 1;
    for (const uint64_t size : sizes) {
        // A write that leaves a gap past the end, then records up to the size.
        const uint64_t gapAt = model.size() + next(5000);
        s.SetPosition(gapAt);
        do {
            const uint64_t n = std::min<uint64_t>(1 + next(64), size - s.Position() + 1);
            if (model.size() < s.Position() + n)
                model.resize(s.Position() + n);
            std::fill_n(model.begin() + int64_t(s.Position()), n, fill);
            std::memset(s.AppendSpace(n), fill, n);
            fill = uint8_t(fill % 255 + 1);
        } while (s.Position() < size);
        check("append", size);
        // Cut back, then grow again by size: the cut-off bytes must come back as zeros.
        const uint64_t cut = model.size() - model.size() / 3;
        s.SetSize(cut);
        model.resize(cut);
        check("cut", size);
        s.SetSize(cut + model.size() / 5 + 1);
        model.resize(s.Size(), 0);
        check("regrow", size);
        // Overwriting inside keeps the size.
        s.SetPosition(cut / 2);
        s.Write(&fill, 1);
        model[cut / 2] = fill;
        check("overwrite", size);
    }
    std::vector<uint8_t> back(model.size());
    s.SetPosition(0);
    s.Read(back.data(), back.size());
    EXPECT_EQ(back, model);

    // Copies and moves carry the bytes; the moved-from stream is empty.
    TMemoryStream copy(s);
    EXPECT_TRUE(std::equal(model.begin(), model.end(), copy.Bytes().begin()));
    const TMemoryStream moved(std::move(copy));
    EXPECT_EQ(moved.Size(), model.size());
    EXPECT_EQ(copy.Size(), 0u);
    EXPECT_TRUE(std::equal(model.begin(), model.end(), moved.Bytes().begin()));

    // Memory that cannot be had leaves the stream as it was.
    const uint64_t before = s.Size();
    EXPECT_THROW(s.SetSize(uint64_t(1) << 62), std::bad_alloc);
    s.SetPosition(uint64_t(1) << 62);
    EXPECT_THROW(s.AppendSpace(1), std::bad_alloc);
    EXPECT_EQ(s.Size(), before);
    EXPECT_TRUE(std::equal(model.begin(), model.end(), s.Bytes().begin()));

    s.Clear();
    EXPECT_EQ(s.Bytes().data(), nullptr);
}
