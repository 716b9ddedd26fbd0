#include "CompileMpFile.h"

#include "compiler/core/Errors.h"
#include "compiler/core/PercentFeed.h"
#include "compiler/polish/ChunkPipeline.h"
#include "compiler/polish/HouseNumberSection.h"
#include "compiler/polish/OutlineSection.h"
#include "compiler/polish/SectionScratch.h"

#include <algorithm>

namespace quarn {

namespace {

// Reports progress through the chunk only when the integer percent changes: the percent
// of its lines, and about where that line lies in the file (no line's offset is kept: the
// bytes of the chunk, or of the piece compiled, are taken to be shared evenly by its
// lines). The next index at which it can change is kept, so most lines cost one
// comparison. Each piece of a chunk has one of its own; the percent shown last goes on
// from piece to piece in the file's TPercentFeed.
class TChunkProgress {
  public:
    TChunkProgress(TPercentFeed& percent, const TShowBytes& showBytes, const TChunkPlace& chunk,
                   uint64_t fileSize)
        : fPercent(percent), fShowBytes(showBytes), fChunk(chunk), fLineCount(chunk.Count),
          fFileSize(fileSize) {}

    void At(TLineIndex i) {
        if (i < fNextChange)
            return;
        const auto percent = static_cast<int32_t>((i - fChunk.First) * 100 / fLineCount);
        fPercent.Show(percent);
        if (fShowBytes) {
            const uint64_t bytes = fChunk.FileEnd - fChunk.FileBegin;
            fShowBytes({fChunk.FileBegin +
                            uint64_t(double(bytes) * double(i - fChunk.First) / double(fLineCount)),
                        fFileSize});
        }
        // The first index whose percent exceeds this one: ceil((percent + 1) * n / 100).
        fNextChange = fChunk.First + ((percent + 1) * fLineCount + 99) / 100;
    }

    /// At(i) for every i of [from, from + count), in jumps to where the percent changes.
    void Through(TLineIndex from, TLineIndex count) {
        const TLineIndex end = from + count;
        for (TLineIndex i = std::max(from, fNextChange); i < end; i = std::max(i + 1, fNextChange))
            At(i);
    }

    /// At(i) and a poll after it for every i of [from, from + count), the polls made by
    /// `pollRun` in runs up to where the percent changes; true when a poll stopped the work.
    bool ThroughPolling(TLineIndex from, TLineIndex count, const TPollCancelRun& pollRun) {
        const TLineIndex end = from + count;
        for (TLineIndex i = from; i < end;) {
            At(i); // then no At(j) reports anything up to fNextChange
            const TLineIndex runEnd = std::min(end, std::max(i + 1, fNextChange));
            if (pollRun(runEnd - i))
                return true;
            i = runEnd;
        }
        return false;
    }

  private:
    TPercentFeed& fPercent;
    const TShowBytes& fShowBytes;
    const TChunkPlace& fChunk;
    TLineIndex fLineCount;
    uint64_t fFileSize; // 0 for a pipe
    TLineIndex fNextChange = 0;
};

// How far the first chunk is counted ahead of its reading: its lines are known in a few
// milliseconds, where reading them whole would take tens. A chunk longer than this has
// lines far longer than any map's.
constexpr uint64_t FirstChunkLookAhead = uint64_t(256) << 20;

[[noreturn]] void FailMissingEnd(const std::string& path, const TParsedPiece& piece,
                                 TLineIndex header) {
    throw TMapFileError(path + ":" + std::to_string(piece.Place.FileLineNumber(header)) +
                        ": section " + piece.Parsed.MissingEndHeader + " has no [END] line");
}

// Compiles a parsed piece: its steps in order, with the progress, the report lines and the
// polls that the walk over its lines gives. False when pollCancel stopped it.
bool CompilePiece(const TChunkReader& reader, const TParsedPiece& piece,
                  const TFileCompileOptions& options, TPercentFeed& percent,
                  TFileCompileState& state) {
    using TWhat = TScanStep::TWhat;
    const TParsedChunk& parsed = piece.Parsed;
    const TPollCancel& pollCancel = options.PollCancel;
    TChunkProgress progress(percent, options.ShowBytes, piece.PercentOf, reader.Size());
    size_t report = 0;
    size_t outline = 0;
    size_t houseNumber = 0;
    size_t labelAt = 0; // in parsed.LabelText, of the next house number's label
    for (const TScanStep& step : parsed.Steps) {
        // The ordinary lines the step stands for: all of its lines, or those before its
        // section.
        const TLineIndex ordinaryFrom = TParsedChunk::OrdinaryFrom(step);
        if (!pollCancel) {
            progress.Through(ordinaryFrom, step.Count);
        } else if (options.PollCancelRun) {
            if (progress.ThroughPolling(ordinaryFrom, step.Count, options.PollCancelRun))
                return false;
        } else {
            for (TLineIndex i = ordinaryFrom; i < ordinaryFrom + step.Count; ++i) {
                progress.At(i);
                if (pollCancel())
                    return false;
            }
        }
        if (step.What == TWhat::OrdinaryLines)
            continue;
        progress.At(step.Line);
        if (step.What == TWhat::PassedOver) {
            state.Header.Kind = rkNone;
            state.Header.LabelLen = 0;
            continue; // no poll
        }
        for (; report < step.ReportsEnd; ++report)
            state.ReportFrom(parsed.Reports[report],
                             piece.Place.FileLineNumber(parsed.ReportLines[report]));
        if (step.What == TWhat::MissingEnd)
            FailMissingEnd(reader.Path(), piece, step.Line);
        if (step.What == TWhat::Outline) {
            WriteOutline(RingsOf(parsed, parsed.Outlines[outline++]), step.Kind,
                         {PolygonAtLine, int64_t(piece.Place.FileLineNumber(step.Line))}, state);
        } else {
            const THouseNumberSection& section = parsed.HouseNumbers[houseNumber++];
            const std::string_view label(parsed.LabelText.data() + labelAt, section.LabelSize);
            labelAt += section.LabelSize;
            WriteHouseNumberSection(section, label, state);
        }
        if (pollCancel && pollCancel())
            return false;
    }
    TakePoints(parsed, state);
    return true;
}

} // namespace

bool CompileMpFile(const std::string& path, TMemoryStream& buffer, TFileCompileState& state,
                   const TFileCompileOptions& options) {
    state.StartFileIn(buffer, options.ReportLine, options.ReportLineAt);
    TPercentFeed percent(options.SetProgress);
    percent.Show(0);

    // The file is read, split and walked on two other threads, piece after piece, each
    // thread walking what it read, while this one compiles the pieces before, where what
    // needs the sections before it (thinning, joining, records, the report) is done in
    // file order. The other two run at a lower priority, so this one, which nothing can do
    // in its place, always has a processor; when it would wait for them, it reads and
    // walks a piece itself.
    //
    // Only the percent through a chunk needs the chunk's lines known before the
    // compilation of its pieces starts: without it, each piece is compiled as soon as it is
    // parsed.
    const bool percentWanted = bool(options.SetProgress);
    TChunkReader reader(path);
    TCountFirstChunk countFirstChunk;
    if (percentWanted)
        countFirstChunk = [&reader] { return reader.CountChunk(0, FirstChunkLookAhead); };
    TChunkPipeline pipeline(reader, options.CityAreaLevel, percentWanted,
                            TChunkPipeline::PieceBytes, std::move(countFirstChunk));
    while (const TParsedPiece* piece = pipeline.Next()) {
        // A file that changed under the reader may have given any bytes (a mapping cut
        // short reads as zeros past its new end): no line of a piece split since is
        // compiled or quoted.
        reader.CheckUnchanged();
        if (!CompilePiece(reader, *piece, options, percent, state))
            return false; // the pipeline stops as it goes
        if (options.ShowBytes)
            options.ShowBytes({piece->Place.FileEnd, reader.Size()});
        if (options.TakeRecords)
            options.TakeRecords(buffer);
    }
    reader.CheckUnchanged();
    state.EndFile();
    return true;
}

bool CompileMpFile(const std::string& path, int32_t cityAreaLevel, TMemoryStream& buffer,
                   const TReportLine& reportLine, const TSetProgress& setProgress,
                   const TPollCancel& pollCancel, TFileCompileState& state) {
    return CompileMpFile(path, buffer, state,
                         {.CityAreaLevel = cityAreaLevel,
                          .ReportLine = reportLine,
                          .SetProgress = setProgress,
                          .PollCancel = pollCancel});
}

} // namespace quarn
