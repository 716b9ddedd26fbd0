#pragma once
// A chunk, or a piece of one, as the walk hands it to the compiling thread: the
// steps of the scan in file order, with every number of the selected sections already
// converted. What depends only on the text (where sections start and end, their kinds,
// their points, the conversion failures) is found while what came before is compiled;
// what depends on earlier sections (thinning, joining rings, records, counters, the
// report, polls) is left to the compiling thread, which replays the steps in order.
#include "compiler/polish/LineReader.h"
#include "store/LargeAllocator.h"
#include "store/MapFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

/// One place where the scan of a chunk stops. A section's step also stands for the
/// ordinary lines right before its header, Count of them: most sections follow another
/// after a line or two, and one step for both halves the steps that cross to the
/// compiling thread.
struct TScanStep {
    enum class TWhat : uint8_t {
        OrdinaryLines, // Count lines from Line on, each followed by a poll
        PassedOver,    // a section no type line selects, header at Line: no poll
        Outline,       // a building or town-area section, header at Line
        HouseNumber,   // a house-number section, header at Line
        MissingEnd,    // a section, header at Line, that the chunk ends in: the file fails
    };
    TLineIndex Line = 0;
    TLineIndex Count = 0; // OrdinaryLines: its lines; a section: the ordinary lines before it
    /// Reports[end of the step before, ReportsEnd) belong to this step.
    uint32_t ReportsEnd = 0;
    TWhat What = TWhat::OrdinaryLines;
    uint8_t Kind = rkNone; // Outline: rkBuilding or rkTownArea
};

/// A building or town-area section: its rings are RingEnds[RingsFrom, RingsTo), ring r
/// being Points[RingEnds[r - 1], RingEnds[r]) (Points[RingStart, ...) for the first).
struct TOutlineSection {
    uint32_t RingsFrom = 0;
    uint32_t RingsTo = 0;
    size_t RingStart = 0;
};

/// A house-number section as its lines give it. Its label, the text after its first
/// "Label=" as written, is the next LabelSize bytes of its chunk's LabelText: the labels
/// lie there back to back in the order of the sections. Sixteen bytes, as millions of
/// them cross from the threads that read to the one that compiles.
struct THouseNumberSection {
    TMapPoint Position{}; // the last point converted, when HasPoint
    uint32_t LabelSize = 0;
    bool HasLabel = false;
    bool HasPoint = false; // some point was converted from its "Data" lines
};

/// The steps of one chunk, or piece, and what they need. Read by ParseLines, it needs the
/// lines no longer: its labels are copied into its own LabelText.
struct TParsedChunk {
    // The tables of a chunk grow to megabytes: huge pages spare them most page faults.
    template <typename T> using TTable = std::vector<T, TLargeAllocator<T>>;

    TTable<TScanStep> Steps;
    TTable<TOutlineSection> Outlines;         // one per Outline step, in order
    TTable<THouseNumberSection> HouseNumbers; // one per HouseNumber step, in order
    TTable<TMapPoint> Points;                 // the rings of all outlines, back to back
    TTable<size_t> RingEnds;
    std::vector<std::string> Reports;    // "ERROR : " lines of conversion failures
    std::vector<TLineIndex> ReportLines; // the line of each report, in the chunk
    /// The labels of HouseNumbers, back to back: the compiling thread reads them from
    /// here, so a piece's buffer can take the next piece as soon as this one is walked.
    /// (A house number without a label has none here.)
    std::string LabelText;
    /// The header line of a MissingEnd step, as the failure quotes it.
    std::string MissingEndHeader;

    /// Every point converted in the chunk widened these bounds.
    TMapBounds Bounds = EmptyBounds;
    /// The last point converted, when PointConverted.
    TMapPoint CurrentPoint{};
    bool PointConverted = false;

    /// Forgets everything and keeps the memory.
    void Clear() {
        Steps.clear();
        Outlines.clear();
        HouseNumbers.clear();
        Points.clear();
        RingEnds.clear();
        Reports.clear();
        ReportLines.clear();
        LabelText.clear();
        MissingEndHeader.clear();
        Bounds = EmptyBounds;
        CurrentPoint = {};
        PointConverted = false;
    }

    /// Keeps `label` in LabelText as the label of the section that goes into HouseNumbers
    /// next, and returns its size. A label of 4 GB or more keeps its first 4 GB less a byte:
    /// far too long to compile either way.
    uint32_t KeepLabel(std::string_view label) {
        label = label.substr(0, UINT32_MAX);
        LabelText.append(label);
        return uint32_t(label.size());
    }

    /// Adds a step whose reports are those added since the step before.
    void AddStep(TScanStep::TWhat what, TLineIndex line, TLineIndex count = 0,
                 uint8_t kind = rkNone) {
        Steps.push_back({line, count, uint32_t(Reports.size()), what, kind});
    }

    /// The ordinary lines that a step stands for: all of an OrdinaryLines step's, those
    /// before a section's header.
    static TLineIndex OrdinaryFrom(const TScanStep& step) {
        return step.What == TScanStep::TWhat::OrdinaryLines ? step.Line : step.Line - step.Count;
    }
};

} // namespace quarn
