/*
 * Encodes bounds and records as little-endian bytes, and decodes bounds and record headers, byte
 * by byte, so the host's byte order does not matter. WriteRecord takes a record's full size from
 * the stream at once and fills it front to back. WalkCompiledMap hands a map in memory to a
 * TMapWalker as a single block.
 */
#include "MapFormat.h"

#include "MapWalker.h"
#include "MemoryStream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quarn {

namespace {

void PutInt32(uint8_t* out, int32_t value) {
    // Shifts of the unsigned value are plain bit moves: -2 is stored as FE FF FF FF.
    const auto u = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(u);
    out[1] = static_cast<uint8_t>(u >> 8);
    out[2] = static_cast<uint8_t>(u >> 16);
    out[3] = static_cast<uint8_t>(u >> 24);
}

} // namespace

TMapBounds UnionBounds(const TMapBounds& a, const TMapBounds& b) {
    // Latitude grows upwards, so Top takes the greater value and Bottom the lesser. EmptyBounds on
    // one side gives back the other.
    return {std::min(a.Left, b.Left), std::max(a.Top, b.Top), std::max(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

void EncodeBounds(const TMapBounds& bounds, uint8_t out[BoundsHeaderSize]) {
    PutInt32(out, bounds.Left);
    PutInt32(out + 4, bounds.Top);
    PutInt32(out + 8, bounds.Right);
    PutInt32(out + 12, bounds.Bottom);
}

TMapBounds DecodeBounds(const uint8_t in[BoundsHeaderSize]) {
    using detail::LoadInt32;
    return {LoadInt32(in), LoadInt32(in + 4), LoadInt32(in + 8), LoadInt32(in + 12)};
}

TRecordHeader DecodeRecordHeader(const uint8_t in[RecordHeaderSize]) {
    return {static_cast<uint16_t>(in[0] | in[1] << 8), in[2], in[3]};
}

bool IsKnownRecordKind(uint8_t kind) {
    return kind == rkTownArea || kind == rkBuilding || kind == rkNumber || kind == rkNumberNear;
}

void WriteRecord(TMemoryStream& buffer, const TRecordHeader& header,
                 std::span<const TMapPoint> points, std::span<const uint8_t> label) {
    // Two points and a 5-byte label take 4 + 16 + 8 = 28 bytes.
    const uint64_t size = RecordSize(header);
    uint8_t* out = buffer.AppendSpace(size);
    out[0] = static_cast<uint8_t>(header.Count);
    out[1] = static_cast<uint8_t>(header.Count >> 8);
    out[2] = header.Kind;
    out[3] = header.LabelLen;
    out += RecordHeaderSize;
    for (uint32_t i = 0; i < header.Count; ++i, out += 8) {
        PutInt32(out, points[i].X);
        PutInt32(out + 4, points[i].Y);
    }
    if (header.LabelLen > 0) {
        // The field is longer than the label, so at least one zero follows it: 4 label bytes get a
        // field of 8.
        const uint32_t field = LabelFieldSize(header.LabelLen);
        std::memcpy(out, label.data(), header.LabelLen);
        std::memset(out + header.LabelLen, 0, field - header.LabelLen);
    }
}

TMapWalk WalkCompiledMap(std::span<const uint8_t> data, const TRecordVisitor& visit) {
    // One walker for data in memory and for files read block by block, so both give the
    // same verdict in the same words.
    TMapWalker walker(visit);
    walker.Feed(data);
    return walker.Finish();
}

} // namespace quarn
