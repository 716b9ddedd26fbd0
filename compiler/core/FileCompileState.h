#pragma once
// The state of one compile run that every reader feeds and the core's writers use: the
// file's bounds and current point, the counters, the thinning lists, the compile buffer
// and the callbacks of the front end.
#include "compiler/core/CodePage.h"
#include "compiler/core/CompileOptions.h"
#include "compiler/core/OutlineRings.h"
#include "compiler/core/PointGrid.h"
#include "store/LargeAllocator.h"
#include "store/LargeArray.h"
#include "store/MapFormat.h"
#include "store/MemoryStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

/// A growable array of points. A thinning list grows to tens of megabytes a thousand
/// points at a time: it grows by remapping its pages, so its points are never copied and
/// its memory is touched once.
using LN_PtArray_ = TLargeArray<TMapPoint>;

/// The counters of one compiled file.
struct TCompileStats {
    int32_t TownAreas = 0; // polygon sections compiled as town areas with a ring
    int32_t Buildings = 0; // polygon sections compiled as buildings with a ring
    int32_t Numbered = 0;  // house-number records written
    int32_t Records = 0;   // all records written
};

/// The initial length of both thinning lists, and the step by which a full one grows.
inline constexpr int32_t PointListBlock = 1024;
/// The windows, in map units on each axis, of the thinning tests against HeadPoints and
/// against KeptPoints.
inline constexpr int32_t HeadThreshold = 200;
inline constexpr int32_t KeptThreshold = 25;

/// What a reader keeps in the state for the whole run.
struct TReaderScratch {
    virtual ~TReaderScratch() = default;
};

/// The compiler's state for one run over several files: created by the caller once per
/// run and handed to the compile of every file of the run, which resets the per-file part.
/// CurrentPoint, LabelBytes and Header.Count carry over from file to file.
struct TFileCompileState {
    TMapBounds Bounds = EmptyBounds;
    TCompileStats Stats;
    LN_PtArray_ HeadPoints;
    int32_t HeadCount = 0;
    LN_PtArray_ KeptPoints;
    int32_t KeptCount = 0;
    /// Spatial hashes over HeadPoints and KeptPoints (the first HeadCount and KeptCount
    /// points), which answer the thinning tests without walking the lists.
    TPointGrid HeadGrid{HeadThreshold};
    TPointGrid KeptGrid{KeptThreshold};
    TMapPoint CurrentPoint{};
    TRecordHeader Header{};
    std::string LabelBytes;
    TMemoryStream* Buffer = nullptr; // not owned
    TReportLine ReportLine;
    TReportLineAt ReportLineAt; // see TFileCompileOptions
    /// Lines that the report of this file shows right after its "Found out" line: what an
    /// OpenStreetMap file held that could not be compiled.
    std::vector<std::string> PassedOverLines;

    /// The code page of labels and of the input's text.
    TCodePage CodePage;
    /// Ring storage of the polygon sections, kept for the whole run.
    TOutlineRings Rings;

    /// What a reader keeps for the whole run (its scratch, reused from file to file). The
    /// core never looks into it.
    std::unique_ptr<TReaderScratch> ReaderScratch;

    /// Resets what belongs to one file: bounds, counters and the thinning lists.
    void StartFile();

    /// Starts a file compiled into `buffer`, reporting through `reportLine` (and
    /// `reportLineAt`): StartFile, and the buffer emptied with room for the bounds before
    /// the first record.
    void StartFileIn(TMemoryStream& buffer, const TReportLine& reportLine,
                     const TReportLineAt& reportLineAt = {});
    /// Reports `text`, which comes from the input's `line` (from 1): to ReportLineAt where
    /// there is one, else to ReportLine.
    void ReportFrom(std::string_view text, uint64_t line) const {
        if (ReportLineAt)
            ReportLineAt(text, line);
        else if (ReportLine)
            ReportLine(text);
    }
    /// Ends the file started by StartFileIn: its bounds go before its records.
    void EndFile();

    /// A point that a reader converted: it widens the file's bounds and becomes the
    /// current point, whether or not a record follows.
    void AddPoint(TMapPoint point) {
        WidenBounds(Bounds, point);
        CurrentPoint = point;
    }
    /// Takes the bounds of points that a reader converted elsewhere (another thread) and
    /// the last of them, when there was one.
    void TakePoints(const TMapBounds& bounds, std::optional<TMapPoint> lastPoint);
};

} // namespace quarn
