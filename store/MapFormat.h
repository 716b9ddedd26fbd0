#pragma once
// The compiled map layout: a 16-byte bounds header, then records back to back.
// All values are little-endian; nothing marks the end but the end of the data.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace quarn {

class TMemoryStream;

/// One point in map units (1/460800 degree): X is the longitude, Y the latitude.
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
    if (point.X < bounds.Left) bounds.Left = point.X;
    if (point.Y < bounds.Bottom) bounds.Bottom = point.Y;
    if (point.X > bounds.Right) bounds.Right = point.X;
    if (point.Y > bounds.Top) bounds.Top = point.Y;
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

/// The first four bytes of every record.
struct TRecordHeader {
    uint16_t Count = 0;   // points that follow
    uint8_t Kind = 0;     // a TRecordKind
    uint8_t LabelLen = 0; // label bytes; 0 = no label field
};
static_assert(sizeof(TRecordHeader) == 4);

inline constexpr uint64_t RecordHeaderSize = 4;

/// Size of the label field for n label bytes: the smallest multiple of 4 above n, or 0.
constexpr uint32_t LabelFieldSize(uint32_t n) { return n == 0 ? 0 : (n / 4 + 1) * 4; }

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

/// One record as the walker hands it over: where it starts, its header, and its body
/// (the points, then the label field) as raw bytes.
using TRecordVisitor =
    std::function<void(uint64_t offset, const TRecordHeader& header, std::span<const uint8_t> body)>;

/// Walks the records of the compiled map in `data` (header included). It stops at the
/// first record that is cut off by the end of the data or has an unknown kind, and says
/// where and why; data shorter than the header is a fault at offset 0.
TMapWalk WalkCompiledMap(std::span<const uint8_t> data, const TRecordVisitor& visit = {});

} // namespace quarn
