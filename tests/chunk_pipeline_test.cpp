// The reading side of a compilation: the pieces of a chunk parsed side by side on several
// threads are the chunk parsed whole, they come in file order, and a first chunk counted
// ahead is the chunk read.
#include "compiler/polish/ChunkPipeline.h"
#include "compiler/polish/CompileMpFile.h"

#include "TestFiles.h"
#include "compiler/core/Errors.h"
#include "compiler/polish/ParsedChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace quarn;
using quarn::test::TTempDir;

namespace {

// A map of every kind of section, with ordinary and stray lines between them, CR LF line
// ends here and there, and more than a million lines: two chunks.
std::string RandomMap(uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto point = [&] {
        return "(" + std::to_string(pick(90)) + "." + std::to_string(pick(100000)) + "," +
               std::to_string(pick(180)) + "." + std::to_string(pick(100000)) + ")";
    };
    std::string map;
    for (int lines = 0; lines < 1100000;) {
        const char* eol = pick(9) ? "\n" : "\r\n";
        switch (pick(8)) {
        case 0: // a building of one or two rings, one of them bad now and then
            map += std::string("[POLYGON]") + eol + "Type=0x13" + eol;
            for (int r = 1 + pick(2); r > 0; --r)
                map +=
                    "Data0=" + point() + "," + point() + "," + (pick(20) ? point() : "(x)") + eol;
            lines += 5;
            break;
        case 1: // a house number, its label too long now and then
            map += std::string("[POI]") + eol + "Type=0x3300" + eol +
                   "Label=" + std::string(size_t(1 + pick(8)), 'a') + eol + "Data0=" + point() +
                   eol;
            lines += 4;
            break;
        case 2: // a road, passed over
            map += std::string("[POLYLINE]") + eol + "Type=0x1" + eol + "Data0=" + point() + eol;
            lines += 3;
            break;
        case 3: // a polygon that no type line selects
            map += std::string("[POLYGON]") + eol + "Type=0x50" + eol;
            lines += 2;
            break;
        default:
            map += std::string(size_t(pick(40)), 'o') + eol;
            lines += 1;
            continue;
        }
        map += std::string("[END]") + eol;
        ++lines;
    }
    return map;
}

// Adds the steps and tables of `part`, the piece of a chunk that follows what `chunk`
// holds, parsed alone: as if `chunk` had parsed it.
void Join(TParsedChunk& chunk, const TParsedChunk& part) {
    const auto reportsBefore = uint32_t(chunk.Reports.size());
    const auto ringsBefore = uint32_t(chunk.RingEnds.size());
    const size_t pointsBefore = chunk.Points.size();
    for (TScanStep step : part.Steps) {
        step.ReportsEnd += reportsBefore;
        chunk.Steps.push_back(step);
    }
    for (TOutlineSection outline : part.Outlines) {
        outline.RingsFrom += ringsBefore;
        outline.RingsTo += ringsBefore;
        outline.RingStart += pointsBefore;
        chunk.Outlines.push_back(outline);
    }
    chunk.HouseNumbers.insert(chunk.HouseNumbers.end(), part.HouseNumbers.begin(),
                              part.HouseNumbers.end());
    chunk.Points.insert(chunk.Points.end(), part.Points.begin(), part.Points.end());
    for (const size_t end : part.RingEnds)
        chunk.RingEnds.push_back(end + pointsBefore);
    chunk.Reports.insert(chunk.Reports.end(), part.Reports.begin(), part.Reports.end());
    chunk.LabelText += part.LabelText;
    chunk.MissingEndHeader += part.MissingEndHeader;
    chunk.Bounds = UnionBounds(chunk.Bounds, part.Bounds);
    if (part.PointConverted) {
        chunk.CurrentPoint = part.CurrentPoint;
        chunk.PointConverted = true;
    }
}

// What the compiling thread takes from a chunk, as text: the steps with runs of ordinary
// lines joined (pieces may cut a run in two), and the tables the steps read.
std::string Described(const TChunkPlace& place, const TParsedChunk& parsed) {
    using TWhat = TScanStep::TWhat;
    std::ostringstream out;
    out << "lines " << place.FirstLineNumber << "+" << place.Count << " bytes " << place.FileBegin
        << "-" << place.FileEnd << "\n";
    TLineIndex ordinaryFrom = -1, ordinaryTo = -1;
    const auto endOrdinary = [&] {
        if (ordinaryFrom >= 0)
            out << "ordinary " << ordinaryFrom << "-" << ordinaryTo << "\n";
        ordinaryFrom = -1;
    };
    uint32_t reports = 0;
    for (const TScanStep& step : parsed.Steps) {
        // The ordinary lines a step stands for, joined to those just before them.
        const TLineIndex from = TParsedChunk::OrdinaryFrom(step);
        if (step.Count > 0) {
            if (ordinaryFrom >= 0 && ordinaryTo == from) {
                ordinaryTo += step.Count;
            } else {
                endOrdinary();
                ordinaryFrom = from;
                ordinaryTo = from + step.Count;
            }
        }
        if (step.What == TWhat::OrdinaryLines)
            continue;
        endOrdinary();
        out << "step " << int(step.What) << " at " << step.Line << " kind " << int(step.Kind)
            << "\n";
        for (; reports < step.ReportsEnd; ++reports)
            out << parsed.Reports[reports] << "\n";
    }
    endOrdinary();
    for (const TOutlineSection& outline : parsed.Outlines) {
        out << "outline";
        for (uint32_t r = outline.RingsFrom; r < outline.RingsTo; ++r) {
            const size_t from = r == outline.RingsFrom ? outline.RingStart : parsed.RingEnds[r - 1];
            for (size_t p = from; p < parsed.RingEnds[r]; ++p)
                out << " " << parsed.Points[p].X << "," << parsed.Points[p].Y;
            out << " /";
        }
        out << "\n";
    }
    size_t labelAt = 0;
    for (const THouseNumberSection& number : parsed.HouseNumbers) {
        out << "number " << number.HasLabel << "'"
            << std::string_view(parsed.LabelText).substr(labelAt, number.LabelSize) << "' "
            << number.HasPoint << " " << number.Position.X << "," << number.Position.Y << "\n";
        labelAt += number.LabelSize;
    }
    out << "bounds " << parsed.Bounds.Left << " " << parsed.Bounds.Top << " " << parsed.Bounds.Right
        << " " << parsed.Bounds.Bottom << " current " << parsed.PointConverted << " "
        << parsed.CurrentPoint.X << "," << parsed.CurrentPoint.Y << " missing end '"
        << parsed.MissingEndHeader << "'\n";
    return out.str();
}

// The chunks of a file as the pipeline gives their pieces, each chunk's pieces joined.
// Every piece of a chunk comes with the chunk's place, its own lines in file order.
std::vector<std::string> ParsedChunks(const std::string& path, uint64_t pieceBytes,
                                      bool countFirstChunk = false) {
    TChunkReader reader(path);
    TCountFirstChunk count;
    if (countFirstChunk)
        count = [&reader] { return reader.CountChunk(0, UINT64_MAX); };
    TChunkPipeline pipeline(reader, 1, true, pieceBytes, count);
    std::vector<std::string> chunks;
    std::optional<TChunkPlace> chunk;
    TParsedChunk joined;
    TLineIndex nextLine = 0;
    const auto endChunk = [&] {
        if (chunk) {
            EXPECT_EQ(nextLine, chunk->First + chunk->Count);
            chunks.push_back(Described(*chunk, joined));
        }
        joined.Clear();
    };
    while (const TParsedPiece* piece = pipeline.Next()) {
        const TChunkPlace& whole = piece->PercentOf;
        if (!chunk || chunk->FirstLineNumber != whole.FirstLineNumber) {
            endChunk();
            chunk = whole;
            nextLine = whole.First;
        }
        EXPECT_EQ(whole.Count, chunk->Count);
        EXPECT_EQ(whole.FileEnd, chunk->FileEnd);
        EXPECT_EQ(piece->Place.First, nextLine);
        nextLine += piece->Place.Count;
        Join(joined, piece->Parsed);
    }
    endChunk();
    return chunks;
}

} // namespace

TEST(ChunkPipeline, PiecesParseAsTheWholeChunk) {
    TTempDir dir;
    const std::string path = dir.File("random.mp");
    // The last chunk ends in a section without "[END]", which the walk reports.
    test::WriteFile(path, RandomMap(7) + "[POI]\nType=0x3300\nLabel=1\n");
    const std::vector<std::string> whole = ParsedChunks(path, TChunkReader::WholeChunk);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_NE(whole[1].find("missing end '[POI]'"), std::string::npos);
    for (const uint64_t pieceBytes : {uint64_t(1), uint64_t(4096), TChunkPipeline::PieceBytes}) {
        EXPECT_EQ(ParsedChunks(path, pieceBytes), whole) << pieceBytes << " bytes";
        EXPECT_EQ(ParsedChunks(path, pieceBytes, true), whole) << pieceBytes << " bytes, counted";
    }
}

// Pieces parsed alone are walked by whichever thread read them, the compiling one too, and
// come out in file order: each starts where the one before ended, and together they hold
// the sections of the whole chunks.
TEST(ChunkPipeline, PiecesComeInFileOrder) {
    TTempDir dir;
    const std::string path = dir.File("random.mp");
    test::WriteFile(path, RandomMap(5));
    size_t wholeNumbers = 0, wholeOutlines = 0;
    {
        TChunkReader reader(path);
        TChunkPipeline pipeline(reader, 1, true);
        while (const TParsedPiece* piece = pipeline.Next()) {
            wholeNumbers += piece->Parsed.HouseNumbers.size();
            wholeOutlines += piece->Parsed.Outlines.size();
        }
    }
    TChunkReader reader(path);
    TChunkPipeline pipeline(reader, 1, false, 4096);
    uint64_t fileEnd = 0, lineNumber = 1;
    size_t pieces = 0, numbers = 0, outlines = 0;
    while (const TParsedPiece* piece = pipeline.Next()) {
        const TChunkPlace& place = piece->Place;
        ASSERT_EQ(place.FileBegin, fileEnd) << "piece " << pieces;
        ASSERT_EQ(place.FileLineNumber(place.First), lineNumber) << "piece " << pieces;
        fileEnd = place.FileEnd;
        lineNumber += uint64_t(place.Count);
        numbers += piece->Parsed.HouseNumbers.size();
        outlines += piece->Parsed.Outlines.size();
        ++pieces;
    }
    EXPECT_EQ(fileEnd, reader.Size());
    EXPECT_GT(pieces, 1000u);
    EXPECT_EQ(numbers, wholeNumbers);
    EXPECT_EQ(outlines, wholeOutlines);
}

// Without a percent to report, a file is compiled piece by piece as its pieces are parsed:
// the records, the reports, the counts and the bytes reached at the end are those of a
// compilation chunk by chunk.
TEST(ChunkPipeline, CompiledPieceByPieceAsChunkByChunk) {
    TTempDir dir;
    const std::string path = dir.File("random.mp");
    test::WriteFile(path, RandomMap(3));
    struct TRun {
        TMemoryStream buffer;
        TFileCompileState state;
        std::vector<std::string> reports;
        TByteProgress lastBytes{};
    } whole, pieces;
    for (TRun* run : {&whole, &pieces}) {
        const TSetProgress percent = [](int32_t) {};
        ASSERT_TRUE(CompileMpFile(
            path, run->buffer, run->state,
            {.CityAreaLevel = 2,
             .ReportLine = [run](std::string_view text) { run->reports.emplace_back(text); },
             .SetProgress = run == &whole ? percent : TSetProgress(),
             .ShowBytes = [run](const TByteProgress& bytes) { run->lastBytes = bytes; }}));
    }
    EXPECT_TRUE(std::ranges::equal(pieces.buffer.Bytes(), whole.buffer.Bytes()));
    EXPECT_GT(whole.state.Stats.Records, 50000);
    EXPECT_EQ(pieces.reports, whole.reports);
    EXPECT_FALSE(whole.reports.empty());
    EXPECT_EQ(pieces.state.Stats.Records, whole.state.Stats.Records);
    EXPECT_EQ(pieces.state.Stats.Numbered, whole.state.Stats.Numbered);
    EXPECT_EQ(pieces.lastBytes.Done, whole.lastBytes.Done);
}

TEST(ChunkPipeline, EndsAfterAPieceThatEndsTheFile) {
    // Each piece ends at an "[END]", the last one at the file's end: the chunk ends there.
    TTempDir dir;
    const std::string path = dir.File("small.mp");
    const std::string number = "[POI]\nType=0x3300\nLabel=1\nData0=(1.5,2.5)\n[END]\n";
    test::WriteFile(path, number + number);
    const std::vector<std::string> chunks = ParsedChunks(path, 1);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks, ParsedChunks(path, TChunkReader::WholeChunk));
}

TEST(ChunkPipeline, StopsWhenNotAllIsTaken) {
    TTempDir dir;
    const std::string path = dir.File("random.mp");
    test::WriteFile(path, RandomMap(11));
    TChunkReader reader(path);
    TChunkPipeline pipeline(reader, 0, false, 4096);
    EXPECT_NE(pipeline.Next(), nullptr);
} // the pipeline's threads end here, one chunk and its pieces still to come

// A first chunk counted otherwise than it is read shows a file that changed while it was
// read: no piece past the count is given, and the file fails.
TEST(ChunkPipeline, FirstChunkCountedOtherwiseFails) {
    TTempDir dir;
    const std::string path = dir.File("random.mp");
    test::WriteFile(path, RandomMap(13));
    TChunkExtent read;
    {
        TChunkReader reader(path);
        TLineList lines;
        ASSERT_TRUE(reader.ReadChunk(lines));
        read = {lines.Count(), lines.FileEnd()};
        ASSERT_LT(read.FileEnd, reader.Size()) << "a second chunk follows";
    }
    const struct {
        TLineIndex lines;
        uint64_t fileEnd;
        bool fails;
    } cases[] = {
        {read.Lines, read.FileEnd, false},        {read.Lines - 1, read.FileEnd, true},
        {read.Lines + 1, read.FileEnd, true},     {read.Lines, read.FileEnd + 1, true},
        {read.Lines - 2, read.FileEnd - 6, true}, // an "[END]" line too early
    };
    for (const auto& c : cases) {
        TChunkReader reader(path);
        TChunkPipeline pipeline(reader, 1, true, 4096, [&] {
            return std::optional<TChunkExtent>({c.lines, c.fileEnd});
        });
        bool failed = false;
        try {
            while (const TParsedPiece* piece = pipeline.Next()) {
                if (piece->Place.FirstLineNumber == 1) {
                    ASSERT_LE(piece->Place.First + piece->Place.Count, c.lines);
                }
            }
        } catch (const TMapFileError& error) {
            failed = true;
            EXPECT_NE(
                std::string(error.what()).find("random.mp: the file changed while it was read"),
                std::string::npos)
                << error.what();
        }
        EXPECT_EQ(failed, c.fails) << c.lines << " lines to " << c.fileEnd;
    }
}
