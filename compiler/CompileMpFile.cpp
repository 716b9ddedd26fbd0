#include "CompileMpFile.h"

#include "compiler/HouseNumber.h"
#include "compiler/LineReader.h"
#include "compiler/Outline.h"

#include <algorithm>
#include <future>

namespace quarn {

namespace {

// Reports progress through the chunk only when the integer percent changes. The next
// index at which it can change is kept, so most lines cost one comparison.
class TChunkProgress {
  public:
    TChunkProgress(const TSetProgress& setProgress, int32_t& lastPercent, TLineIndex lineCount)
        : fSetProgress(setProgress), fLastPercent(lastPercent), fLineCount(lineCount) {}

    void At(TLineIndex i) {
        if (i < fNextChange) return;
        const auto percent = static_cast<int32_t>(i * 100 / fLineCount);
        if (percent != fLastPercent) {
            fLastPercent = percent;
            if (fSetProgress) fSetProgress(percent);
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
    int32_t& fLastPercent;
    TLineIndex fLineCount;
    TLineIndex fNextChange = 0;
};

[[noreturn]] void FailMissingEnd(const std::string& path, const TLineList& lines,
                                 TLineIndex header) {
    throw TMapFileError(path + ":" + std::to_string(lines.FileLineNumber(header)) + ": section " +
                        std::string(lines[header]) + " has no [END] line");
}

// A chunk's lines and what the reading thread found in them.
struct TChunk {
    TLineList Lines;
    TParsedChunk Parsed;
};

// Compiles a parsed chunk: its steps in order, with the progress, the report lines and the
// polls that the walk over its lines gives. False when pollCancel stopped it.
bool CompileChunk(const std::string& path, const TChunk& chunk, const TSetProgress& setProgress,
                  const TPollCancel& pollCancel, int32_t& lastPercent, TFileCompileState& state) {
    using TWhat = TScanStep::TWhat;
    const TLineList& lines = chunk.Lines;
    const TParsedChunk& parsed = chunk.Parsed;
    TChunkProgress progress(setProgress, lastPercent, lines.Count());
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
                if (pollCancel()) return false;
            }
            continue;
        }
        progress.At(step.Line);
        state.Header.Kind = rkNone;
        state.Header.LabelLen = 0;
        if (step.What == TWhat::PassedOver) continue; // no poll
        for (; report < step.ReportsEnd; ++report)
            if (state.ReportLine) state.ReportLine(parsed.Reports[report]);
        if (step.What == TWhat::MissingEnd) FailMissingEnd(path, lines, step.Line);
        if (step.What == TWhat::Outline) {
            state.Header.Kind = step.Kind;
            WriteOutline(parsed, parsed.Outlines[outline++], step.Kind,
                         lines.FileLineNumber(step.Line), state);
        } else {
            state.Header.Kind = rkNumber;
            WriteHouseNumber(parsed.HouseNumbers[houseNumber++], state);
        }
        if (pollCancel && pollCancel()) return false;
    }
    state.TakePoints(parsed);
    return true;
}

} // namespace

bool CompileMpFile(const std::string& path, int32_t cityAreaLevel, TMemoryStream& buffer,
                   const TReportLine& reportLine, const TSetProgress& setProgress,
                   const TPollCancel& pollCancel, TFileCompileState& state) {
    state.Buffer = &buffer;
    state.ReportLine = reportLine;
    state.StartFile();
    buffer.Clear();
    buffer.SetPosition(BoundsHeaderSize);
    int32_t lastPercent = 0;
    if (setProgress) setProgress(0);

    // While one chunk is compiled on this thread, the next one is split into lines,
    // walked and its numbers converted on another; what needs the sections before it
    // (thinning, joining, records, the report) stays here, in file order.
    TChunkReader reader(path);
    TChunk chunks[2];
    const auto readChunk = [&reader, cityAreaLevel](TChunk* chunk) {
        if (!reader.ReadChunk(chunk->Lines)) return false;
        ParseChunk(chunk->Lines, cityAreaLevel, chunk->Parsed);
        return true;
    };
    std::future<bool> next = std::async(std::launch::async, readChunk, &chunks[0]);
    for (int current = 0; next.get(); current = 1 - current) {
        next = std::async(std::launch::async, readChunk, &chunks[1 - current]);
        if (!CompileChunk(path, chunks[current], setProgress, pollCancel, lastPercent, state))
            return false; // the pending read is waited for as `next` goes
    }
    uint8_t header[BoundsHeaderSize];
    EncodeBounds(state.Bounds, header);
    buffer.SetPosition(0);
    buffer.Write(header, BoundsHeaderSize);
    buffer.SetPosition(buffer.Size());
    return true;
}

} // namespace quarn
