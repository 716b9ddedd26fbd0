/*
 * Brackets one file's compile: StartFileIn resets the per-file state and leaves room for the
 * bounds header, TakePoints widens the bounds, and EndFile writes them into that room.
 */
#include "FileCompileState.h"

namespace quarn {

void TFileCompileState::StartFile() {
    Bounds = EmptyBounds;
    HeadCount = 0;
    KeptCount = 0;
    HeadPoints.assign(PointListBlock, TMapPoint{});
    KeptPoints.assign(PointListBlock, TMapPoint{});
    HeadGrid.Clear();
    KeptGrid.Clear();
    Stats = {};
    PassedOverLines.clear();
}

void TFileCompileState::StartFileIn(TMemoryStream& buffer, const TReportLine& reportLine,
                                    const TReportLineAt& reportLineAt) {
    Buffer = &buffer;
    ReportLine = reportLine;
    ReportLineAt = reportLineAt;
    StartFile();
    buffer.Clear();
    buffer.SetPosition(BoundsHeaderSize);
}

void TFileCompileState::EndFile() {
    uint8_t header[BoundsHeaderSize];
    EncodeBounds(Bounds, header);
    Buffer->SetPosition(0);
    Buffer->Write(header, BoundsHeaderSize);
    // Back to the end, so a later write cannot overwrite the records.
    Buffer->SetPosition(Buffer->Size());
}

// Without `lastPoint`, CurrentPoint stays; StartFile does not reset it either.
void TFileCompileState::TakePoints(const TMapBounds& bounds, std::optional<TMapPoint> lastPoint) {
    Bounds = UnionBounds(Bounds, bounds);
    if (lastPoint)
        CurrentPoint = *lastPoint;
}

} // namespace quarn
