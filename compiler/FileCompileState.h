#pragma once
// The state that the compilation of Polish-format files shares between the driver, the
// coordinate lines, the outlines and the house numbers.
#include "compiler/CodePage.h"
#include "compiler/OutlineRings.h"
#include "compiler/ParsedChunk.h"
#include "compiler/PointGrid.h"
#include "store/ByteProgress.h"
#include "store/LargeAllocator.h"
#include "store/LargeArray.h"
#include "store/MapFormat.h"
#include "store/MemoryStream.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

/// Adds one line to the report. The text quotes the input in its own code page.
using TReportLine = std::function<void(std::string_view text)>;
/// Shows the percent (0 to 99) reached in the current chunk.
using TSetProgress = std::function<void(int32_t percent)>;
/// Lets the front end handle pending input; true when the user stopped the work.
using TPollCancel = std::function<bool()>;
/// What `calls` calls of PollCancel in a row do, for a run of ordinary lines between which
/// nothing else is reported: true as soon as one of them would be.
using TPollCancelRun = std::function<bool(int64_t calls)>;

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

/// The compiler's state for one run over several files: created by the caller once per
/// run and handed to every CompileMpFile of the run, which resets the per-file part.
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
    /// Set by a front end that shows how far a file has got by its bytes (quarnc); the
    /// window follows the per-chunk percent instead. Kept from file to file.
    TShowBytes ShowBytes;
    /// Set by a front end whose PollCancel takes many calls at once for less than one by one
    /// (the window): the polls after a run of ordinary lines are then made through it, in
    /// runs cut where the percent changes. Kept from file to file.
    TPollCancelRun PollCancelRun;
    /// Set by a front end that moves a file's records out of the compile buffer while the
    /// file is compiled (quarnc, to its store), so that the buffer holds one chunk's
    /// records at a time: called with the buffer after each chunk of a Polish-format
    /// file. It must leave the buffer's first 16 bytes, and its position at their end or
    /// at the buffer's end. Kept from file to file.
    std::function<void(TMemoryStream& buffer)> TakeRecords;
    /// Lines that the report of this file shows right after its "Found out" line: what an
    /// OpenStreetMap file held that could not be compiled.
    std::vector<std::string> PassedOverLines;

    /// The code page of labels and of the input's text.
    TCodePage CodePage;
    /// Ring storage of the polygon sections, kept for the whole run.
    TOutlineRings Rings;

    /// Where a section compiled on its own (CompileOutline, CompileHouseNumber) is read.
    TParsedChunk SectionScratch;

    /// Resets what belongs to one file: bounds, counters and the thinning lists.
    void StartFile();

    /// Starts a file compiled into `buffer`: StartFile, and the buffer emptied with room
    /// for the bounds before the first record.
    void StartFileIn(TMemoryStream& buffer, const TReportLine& reportLine);
    /// Ends the file started by StartFileIn: its bounds go before its records.
    void EndFile();

    /// Takes the bounds and the current point that the reading of `chunk` left.
    void TakePoints(const TParsedChunk& chunk);

    /// Reads one section into SectionScratch by `read` (which returns where the section
    /// ends), starting from this state's bounds and current point, and hands over what the
    /// reading found at once, also when it throws: its reports, bounds and current point.
    template <typename TRead> TLineIndex ReadSection(TRead&& read) {
        SectionScratch.Clear();
        SectionScratch.Bounds = Bounds;
        SectionScratch.CurrentPoint = CurrentPoint;
        try {
            const TLineIndex end = read(SectionScratch);
            TakeSection();
            return end;
        } catch (...) {
            TakeSection();
            throw;
        }
    }

  private:
    void TakeSection();
};

} // namespace quarn
