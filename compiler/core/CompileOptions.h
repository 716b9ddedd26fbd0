#pragma once
// What the compile of one file is given besides the file, the compile buffer and the
// run's state: the city-area level and the front end's callbacks. Every reader takes the
// same options, so a front end says once what it wants to hear.
#include "store/ByteProgress.h"
#include "store/MemoryStream.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace quarn {

/// Adds one line to the report. The text quotes the input in its own code page.
using TReportLine = std::function<void(std::string_view text)>;
/// A report line with the number (from 1) of the input's line it comes from.
using TReportLineAt = std::function<void(std::string_view text, uint64_t line)>;
/// Shows the percent (0 to 99) reached in the current chunk.
using TSetProgress = std::function<void(int32_t percent)>;
/// Lets the front end handle pending input; true when the user stopped the work.
using TPollCancel = std::function<bool()>;
/// What `calls` calls of PollCancel in a row do, for a run of ordinary lines between which
/// nothing else is reported: true as soon as one of them would be.
using TPollCancelRun = std::function<bool(int64_t calls)>;
/// Moves the records compiled so far out of the compile buffer.
using TTakeRecords = std::function<void(TMemoryStream& buffer)>;

/// The options of one file's compile. Every callback may be left empty (each member has a
/// default, so designated initializers may leave any out).
struct TFileCompileOptions {
    /// Which urban areas are town areas: 0 only type 0x01, 1 also 0x02, 2 also 0x03.
    int32_t CityAreaLevel = 0;
    /// The report's lines: "ERROR : " lines of what did not convert, and the like.
    TReportLine ReportLine{};
    /// For a front end that tells where each line comes from (quarnc's JSON report): when
    /// set, a line whose input line the reader knows ("ERROR : " lines of the Polish-format
    /// reader) comes here instead of to ReportLine. The text is the same.
    TReportLineAt ReportLineAt{};
    /// The percent through the current chunk (the window's progress bar).
    TSetProgress SetProgress{};
    /// Called after every ordinary line and every compiled section: true stops the file.
    TPollCancel PollCancel{};
    /// For a front end whose PollCancel takes many calls at once for less than one by one
    /// (the window): the polls after a run of ordinary lines are then made through it, in
    /// runs cut where the percent changes.
    TPollCancelRun PollCancelRun{};
    /// How far the compile has got through the file's bytes, by pass for a file read more
    /// than once (quarnc's progress bar).
    TShowBytes ShowBytes{};
    /// For a front end that moves a file's records out of the compile buffer while the file
    /// is compiled (quarnc, to its store), so that the buffer holds one piece's records at a
    /// time: called with the buffer after each piece of a Polish-format file. It must leave
    /// the buffer's first 16 bytes, and its position at their end or at the buffer's end.
    TTakeRecords TakeRecords{};
    /// The peak memory that the compile of an OpenStreetMap file may take, in bytes: past
    /// it, its tables go to temporary files. 0: the default, 40% of the machine's physical
    /// memory (DefaultMemoryBudget in store/MemoryBudget.h).
    uint64_t MaxMemory = 0;
};

} // namespace quarn
