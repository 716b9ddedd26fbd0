#include "CompileMpFile.h"

#include "compiler/HouseNumber.h"
#include "compiler/LineReader.h"
#include "compiler/Outline.h"

#include <algorithm>
#include <future>

namespace quarn {

namespace {

// Reports progress through the chunk only when the integer percent changes: the percent
// of its lines, and about where that line lies in the file (no line's offset is kept: the
// chunk's bytes are taken to be shared evenly by its lines). The next index at which it
// can change is kept, so most lines cost one comparison.
class TChunkProgress {
  public:
    TChunkProgress(const TSetProgress& setProgress, const TShowBytes& showBytes,
                   int32_t& lastPercent, const TLineList& lines, uint64_t fileSize)
        : fSetProgress(setProgress), fShowBytes(showBytes), fLastPercent(lastPercent),
          fLines(lines), fLineCount(lines.Count()), fFileSize(fileSize) {}

    void At(TLineIndex i) {
        if (i < fNextChange)
            return;
        const auto percent = static_cast<int32_t>(i * 100 / fLineCount);
        if (percent != fLastPercent) {
            fLastPercent = percent;
            if (fSetProgress)
                fSetProgress(percent);
        }
        if (fShowBytes) {
            const uint64_t bytes = fLines.FileEnd() - fLines.FileBegin();
            fShowBytes(
                {fLines.FileBegin() + uint64_t(double(bytes) * double(i) / double(fLineCount)),
                 fFileSize});
        }
        // The first index whose percent exceeds this one: ceil((percent + 1) * n / 100).
        fNextChange = ((percent + 1) * fLineCount + 99) / 100;
    }

    /// At(i) for every i of [from, from + count), in jumps to where the percent changes.
    void Through(TLineIndex from, TLineIndex count) {
        const TLineIndex end = from + count;
        for (TLineIndex i = std::max(from, fNextChange); i < end; i = std::max(i + 1, fNextChange))
            At(i);
    }

  private:
    const TSetProgress& fSetProgress;
    const TShowBytes& fShowBytes;
    int32_t& fLastPercent;
    const TLineList& fLines;
    TLineIndex fLineCount;
    uint64_t fFileSize; // 0 for a pipe
    TLineIndex fNextChange = 0;
};

[[noreturn]] void FailMissingEnd(const std::string& path, const TLineList& lines,
                                 const TParsedChunk& parsed, TLineIndex header) {
    throw TMapFileError(path + ":" + std::to_string(lines.FileLineNumber(header)) + ": section " +
                        parsed.MissingEndHeader + " has no [END] line");
}

std::shared_future<bool> ReadyFuture(bool value) {
    std::promise<bool> promise;
    promise.set_value(value);
    return promise.get_future().share();
}

// A chunk's lines and what the reading thread found in them. Once found, the compiling
// thread needs nothing of the lines but their count, offsets and numbers.
struct TChunk {
    TLineList Lines;
    TParsedChunk Parsed;
};

// Compiles a parsed chunk: its steps in order, with the progress, the report lines and the
// polls that the walk over its lines gives. False when pollCancel stopped it.
bool CompileChunk(const TChunkReader& reader, const TChunk& chunk, const TSetProgress& setProgress,
                  const TPollCancel& pollCancel, int32_t& lastPercent, TFileCompileState& state) {
    using TWhat = TScanStep::TWhat;
    const std::string& path = reader.Path();
    const TLineList& lines = chunk.Lines;
    const TParsedChunk& parsed = chunk.Parsed;
    TChunkProgress progress(setProgress, state.ShowBytes, lastPercent, lines, reader.Size());
    size_t report = 0;
    size_t outline = 0;
    size_t houseNumber = 0;
    for (const TScanStep& step : parsed.Steps) {
        if (step.What == TWhat::OrdinaryLines) {
            if (!pollCancel) {
                progress.Through(step.Line, step.Count);
                continue;
            }
            for (TLineIndex i = step.Line; i < step.Line + step.Count; ++i) {
                progress.At(i);
                if (pollCancel())
                    return false;
            }
            continue;
        }
        progress.At(step.Line);
        state.Header.Kind = rkNone;
        state.Header.LabelLen = 0;
        if (step.What == TWhat::PassedOver)
            continue; // no poll
        for (; report < step.ReportsEnd; ++report)
            if (state.ReportLine)
                state.ReportLine(parsed.Reports[report]);
        if (step.What == TWhat::MissingEnd)
            FailMissingEnd(path, lines, parsed, step.Line);
        if (step.What == TWhat::Outline) {
            state.Header.Kind = step.Kind;
            WriteOutline(parsed, parsed.Outlines[outline++], step.Kind,
                         {PolygonAtLine, int64_t(lines.FileLineNumber(step.Line))}, state);
        } else {
            state.Header.Kind = rkNumber;
            WriteHouseNumber(parsed.HouseNumbers[houseNumber++], state);
        }
        if (pollCancel && pollCancel())
            return false;
    }
    state.TakePoints(parsed);
    return true;
}

} // namespace

bool CompileMpFile(const std::string& path, int32_t cityAreaLevel, TMemoryStream& buffer,
                   const TReportLine& reportLine, const TSetProgress& setProgress,
                   const TPollCancel& pollCancel, TFileCompileState& state) {
    state.StartFileIn(buffer, reportLine);
    int32_t lastPercent = 0;
    if (setProgress)
        setProgress(0);

    // Three chunks are in the works at once: one is split into lines, the one before it
    // walked and its numbers converted, and the one before that compiled here, where what
    // needs the sections before it (thinning, joining, records, the report) is done in
    // file order. The system shares the two processors among the three stages, so however
    // the work of a file falls, both processors stay busy.
    //
    // The bytes of a chunk are needed only until it is walked, so two buffers serve: the
    // chunk after next is read into the buffer of the chunk just walked.
    TChunkReader reader(path);
    constexpr int Slots = 3;
    TChunk chunks[Slots];
    TLargeArray<char> bytes[2];
    size_t chunksStarted = 0;
    std::shared_future<bool> split[Slots];
    std::future<bool> parsed[Slots];
    std::shared_future<bool> lastSplit = ReadyFuture(true);
    const auto start = [&](int slot) {
        TLargeArray<char>& into = bytes[chunksStarted++ % 2];
        split[slot] =
            std::async(std::launch::async, [&reader, &chunks, &into, before = lastSplit, slot] {
                return before.get() && reader.ReadChunk(chunks[slot].Lines, into);
            }).share();
        lastSplit = split[slot];
        parsed[slot] =
            std::async(std::launch::async, [&chunks, lines = split[slot], slot, cityAreaLevel] {
                if (!lines.get())
                    return false;
                ParseChunk(chunks[slot].Lines, cityAreaLevel, chunks[slot].Parsed);
                return true;
            });
    };
    start(0);
    start(1);
    for (int current = 0; parsed[current].get(); current = (current + 1) % Slots) {
        // A file that changed under the reader may have given any bytes (a mapping cut
        // short reads as zeros past its new end): no line of a chunk split since is
        // compiled or quoted.
        reader.CheckUnchanged();
        start((current + 2) % Slots); // the slot of the chunk compiled last
        if (!CompileChunk(reader, chunks[current], setProgress, pollCancel, lastPercent, state))
            return false; // pending stages are waited for as their futures go
        if (state.ShowBytes)
            state.ShowBytes({chunks[current].Lines.FileEnd(), reader.Size()});
        if (state.TakeRecords)
            state.TakeRecords(buffer);
        reader.ForgetMappedRange(chunks[current].Lines);
    }
    reader.CheckUnchanged();
    state.EndFile();
    return true;
}

} // namespace quarn
