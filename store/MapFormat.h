#pragma once
// The compiled map layout: a 16-byte bounds header, then records back to back.
// All values are little-endian; nothing marks the end but the end of the data.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

class TMemoryStream;

/// Map units in a degree: 3600 arc-seconds of 128 units each.
inline constexpr int32_t MapUnitsPerDegree = 460800;

/// One point in map units (1/MapUnitsPerDegree degree): X is the longitude, Y the latitude.
struct TMapPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TMapPoint&, const TMapPoint&) = default;
};

/// The least and greatest coordinates of a set of points.
struct TMapBounds {
    int32_t Left;   // least longitude
    int32_t Top;    // greatest latitude
    int32_t Right;  // greatest longitude
    int32_t Bottom; // least latitude
    friend bool operator==(const TMapBounds&, const TMapBounds&) = default;
};

/// The bounds of no point at all: the neutral value of UnionBounds.
inline constexpr TMapBounds EmptyBounds{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};

/// The smallest bounds that hold both a and b.
TMapBounds UnionBounds(const TMapBounds& a, const TMapBounds& b);

/// Widens bounds by one point; each comparison on its own, so the first point into
/// EmptyBounds sets all four sides.
inline void WidenBounds(TMapBounds& bounds, TMapPoint point) {
    if (point.X < bounds.Left)
        bounds.Left = point.X;
    if (point.Y < bounds.Bottom)
        bounds.Bottom = point.Y;
    if (point.X > bounds.Right)
        bounds.Right = point.X;
    if (point.Y > bounds.Top)
        bounds.Top = point.Y;
}

inline constexpr uint64_t BoundsHeaderSize = 16;

/// The 16 bytes of a header, and back.
void EncodeBounds(const TMapBounds& bounds, uint8_t out[BoundsHeaderSize]);
TMapBounds DecodeBounds(const uint8_t in[BoundsHeaderSize]);

/// Record kinds. Kind 0 is used only inside the compiler, for "write nothing".
enum TRecordKind : uint8_t {
    rkNone = 0,
    rkTownArea = 1,
    rkBuilding = 19,
    rkNumber = 51,
    rkNumberNear = 52,
};

bool IsKnownRecordKind(uint8_t kind);

/// Whether records of this kind hold an outline (town areas, buildings) rather than the
/// point of a house number.
constexpr bool IsOutlineKind(uint8_t kind) {
    return kind == rkTownArea || kind == rkBuilding;
}

/// The first four bytes of every record.
struct TRecordHeader {
    uint16_t Count = 0;   // points that follow
    uint8_t Kind = 0;     // a TRecordKind
    uint8_t LabelLen = 0; // label bytes; 0 = no label field
};
static_assert(sizeof(TRecordHeader) == 4);

inline constexpr uint64_t RecordHeaderSize = 4;

/// The 4 bytes of a record's header as they stand in a map.
TRecordHeader DecodeRecordHeader(const uint8_t in[RecordHeaderSize]);

namespace detail {
/// The little-endian int32 at `in`.
inline int32_t LoadInt32(const uint8_t* in) {
    return static_cast<int32_t>(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                uint32_t(in[3]) << 24);
}
} // namespace detail

/// Size of the label field for n label bytes: the smallest multiple of 4 above n, or 0.
constexpr uint32_t LabelFieldSize(uint32_t n) {
    return n == 0 ? 0 : (n / 4 + 1) * 4;
}

/// Size of a whole record with this header.
constexpr uint64_t RecordSize(const TRecordHeader& h) {
    return RecordHeaderSize + 8ull * h.Count + LabelFieldSize(h.LabelLen);
}

/// Appends one record at the stream's position: header, the points, then (when
/// header.LabelLen > 0) the label bytes padded with zeros to LabelFieldSize.
/// `points` must hold header.Count points and `label` header.LabelLen bytes.
void WriteRecord(TMemoryStream& buffer, const TRecordHeader& header,
                 std::span<const TMapPoint> points, std::span<const uint8_t> label = {});

/// The outcome of walking the records of a compiled map.
struct TMapWalk {
    bool WellFormed = true;
    uint64_t FaultOffset = 0; // where the first bad record starts
    std::string FaultReason;  // empty when well-formed
    uint64_t RecordCount = 0; // records walked before any fault
};

/// One record of a compiled map as the walker hands it over: where it starts, its header,
/// and its points and label decoded from its bytes on request. A view into the walker's
/// data, valid only while the visitor runs; every reader of records goes through it.
class TRecordView {
  public:
    /// `body` holds the record's bytes after its header: the points, then the label field.
    TRecordView(uint64_t offset, const TRecordHeader& header, std::span<const uint8_t> body)
        : fOffset(offset), fHeader(header), fBody(body) {}

    /// Where the record starts in the map (its header's first byte).
    uint64_t Offset() const { return fOffset; }
    const TRecordHeader& Header() const { return fHeader; }
    uint8_t Kind() const { return fHeader.Kind; }
    uint16_t Count() const { return fHeader.Count; }
    /// The size of the whole record, header included.
    uint64_t Size() const { return RecordSize(fHeader); }

    /// Point `i`, for i below Count().
    TMapPoint Point(size_t i) const {
        const uint8_t* in = fBody.data() + 8 * i;
        return {detail::LoadInt32(in), detail::LoadInt32(in + 4)};
    }
    /// The label bytes without their padding; empty when the record has no label field.
    std::string_view Label() const {
        return {reinterpret_cast<const char*>(fBody.data()) + 8 * size_t(fHeader.Count),
                fHeader.LabelLen};
    }
    /// The bytes of the label field after the label: zeros in every record WriteRecord
    /// writes.
    std::span<const uint8_t> LabelPadding() const {
        return fBody.subspan(8 * size_t(fHeader.Count) + fHeader.LabelLen);
    }
    /// The record's bytes after its header, as they stand in the map.
    std::span<const uint8_t> Body() const { return fBody; }

  private:
    uint64_t fOffset;
    TRecordHeader fHeader;
    std::span<const uint8_t> fBody;
};

using TRecordVisitor = std::function<void(const TRecordView& record)>;

/// Walks the records of the compiled map in `data` (header included). It stops at the
/// first record that is cut off by the end of the data or has an unknown kind, and says
/// where and why; data shorter than the header is a fault at offset 0.
TMapWalk WalkCompiledMap(std::span<const uint8_t> data, const TRecordVisitor& visit = {});

} // namespace quarn
