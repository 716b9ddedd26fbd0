// Lines and chunks of a Polish-format file.
#include "compiler/polish/LineReader.h"

#include "TestFiles.h"
#include "compiler/core/Errors.h"
#include "compiler/polish/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

using namespace quarn;
using quarn::test::TTempDir;

namespace {

// The lines at which skipping from line to line stops, from the first line on; skipping
// from the line after each stop without looking for its end stops at the same lines.
std::vector<TLineIndex> Skipped(const TLineList& lines, char first, char orFirst) {
    std::vector<TLineIndex> found;
    std::vector<uint64_t> offsets;
    for (TLineCursor cursor(lines, lines.First()); cursor.SkipToLineStarting(first, orFirst);
         cursor.Next()) {
        found.push_back(cursor.Index());
        offsets.push_back(cursor.Place().Offset);
    }
    std::vector<TLineIndex> later;
    std::vector<uint64_t> laterOffsets;
    TLineCursor cursor(lines, lines.First());
    for (bool more = cursor.SkipToLineStarting(first, orFirst); more;
         more = cursor.SkipToLaterLineStarting(first, orFirst)) {
        later.push_back(cursor.Index());
        laterOffsets.push_back(cursor.Place().Offset);
    }
    EXPECT_EQ(later, found);
    EXPECT_EQ(laterOffsets, offsets);
    EXPECT_TRUE(cursor.AtEnd());
    return found;
}

// The lines of a file in chunks, each chunk checked against its walk: line indexes, the
// noted header candidates and where skipping stops. `leftOut` counts the lines that begin
// with "[P" and were not noted.
std::vector<std::vector<std::string>> Chunks(const std::string& path, size_t* leftOut = nullptr) {
    std::vector<std::vector<std::string>> chunks;
    TChunkReader reader(path);
    TLineList lines;
    while (reader.ReadChunk(lines)) {
        auto& chunk = chunks.emplace_back();
        std::vector<TLineIndex> opening, openingOrType, candidates, headers;
        for (TLineCursor line(lines, lines.First()); !line.AtEnd(); line.Next()) {
            EXPECT_EQ(line.Index(), TLineIndex(chunk.size()));
            chunk.emplace_back(line.Line());
            if (chunk.back().starts_with("[P"))
                candidates.push_back(line.Index());
            if (chunk.back().starts_with("[P") && !chunk.back().starts_with("[POLYL"))
                headers.push_back(line.Index());
            if (chunk.back().starts_with('['))
                opening.push_back(line.Index());
            if (chunk.back().starts_with('[') || chunk.back().starts_with('T'))
                openingOrType.push_back(line.Index());
        }
        EXPECT_EQ(TLineIndex(chunk.size()), lines.Count()) << path;
        // The splitter notes lines that begin with "[P", stray CRs dropped, in order: all of
        // them but lines that surely begin with "[POLYL", which are no headers.
        std::vector<TLineIndex> noted;
        for (const TLinePlace place : lines.HeaderCandidates()) {
            noted.push_back(place.Index);
            EXPECT_TRUE(TLineCursor(lines, place).Line().starts_with("[P")) << path;
        }
        EXPECT_TRUE(std::is_sorted(noted.begin(), noted.end())) << path;
        EXPECT_TRUE(std::includes(noted.begin(), noted.end(), headers.begin(), headers.end()))
            << path;
        if (leftOut)
            *leftOut += candidates.size() - noted.size();
        // Skipping stops exactly at the lines that begin with the bytes asked for, stray
        // CRs dropped.
        EXPECT_EQ(Skipped(lines, '[', '['), opening) << path;
        EXPECT_EQ(Skipped(lines, '[', 'T'), openingOrType) << path;
    }
    return chunks;
}

std::string LineAt(const TLineList& lines, TLineIndex index) {
    return std::string(TLineCursor(lines, lines.PlaceOf(index)).Line());
}

// The offset in the file of a line of `lines`.
uint64_t InFile(const TLineList& lines, TLinePlace place) {
    return place.Offset - lines.First().Offset + lines.FileBegin();
}

// The tests of splitting and skipping run with each width of compares: 16 bytes, and 32
// where the processor has them.
class LineReaderBlocks : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { detail::UseWideBlocks(GetParam()); }
    void TearDown() override { detail::UseWideBlocks(true); }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Widths, LineReaderBlocks, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Wide" : "Narrow";
                         });

TEST_P(LineReaderBlocks, LineEndings) {
    TTempDir dir;
    const struct {
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\n", {"ab"}}, // a CR not followed by LF is dropped
        {"a\r\r\nb\r", {"a", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"x\r\ny\nz\r\n", {"x", "y", "z"}},
        {std::string("n\0ul\n", 5), {std::string("n\0ul", 4)}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("lines.mp");
        test::WriteFile(path, c.content);
        const auto chunks = Chunks(path);
        std::vector<std::string> lines;
        for (const auto& chunk : chunks)
            lines.insert(lines.end(), chunk.begin(), chunk.end());
        EXPECT_EQ(lines, c.lines) << "content: " << testing::PrintToString(c.content);
        EXPECT_LE(chunks.size(), 1u);
    }
}

// Roads are most of a map's "[P" lines: the splitter leaves them out, and only them,
// wherever they fall.
TEST_P(LineReaderBlocks, HeaderCandidatesLeaveOutPolylines) {
    TTempDir dir;
    const std::string path = dir.File("polylines.mp");
    const std::string sections = "[POLYLINE]\n[POLYGON]\n[POI]\n[POLY\rLINE]\n[POLYLINE\r]\n"
                                 "[POLYL\n[POLY\n[P\n[POIL]\n";
    std::string content;
    // Past the first 1 MiB block too, so that lines fall across its end.
    while (content.size() < (size_t(3) << 20))
        content += sections + std::string(content.size() % 7, 'x') + "\n";
    test::WriteFile(path, content);
    size_t leftOut = 0;
    Chunks(path, &leftOut);
    EXPECT_GT(leftOut, 0u);
}

TEST_P(LineReaderBlocks, AChunkEndsOnlyAtAnEndLineAboveIndexOneMillion) {
    TTempDir dir;
    const std::string path = dir.File("chunks.mp");
    // "[END]" at index 1000000 does not end a chunk; the one at 1000001 does.
    std::string content;
    for (int i = 0; i < 1000000; ++i)
        content += "x\n";
    content += "[END]\n[END]\nnext\n[END]\r\nlast";
    test::WriteFile(path, content);

    TChunkReader reader(path);
    TLineList lines;
    ASSERT_TRUE(reader.ReadChunk(lines));
    EXPECT_EQ(lines.Count(), 1000002);
    EXPECT_EQ(LineAt(lines, 1000001), "[END]");
    EXPECT_EQ(lines.FileLineNumber(0), 1u);
    ASSERT_TRUE(reader.ReadChunk(lines));
    EXPECT_EQ(lines.Count(), 3);
    EXPECT_EQ(LineAt(lines, 0), "next");
    EXPECT_EQ(LineAt(lines, 1), "[END]");
    EXPECT_EQ(lines.FileLineNumber(0), 1000003u);
    EXPECT_THROW(TLineCursor(lines, lines.End()).Line(), TLineIndexError);
    EXPECT_FALSE(reader.ReadChunk(lines));
}

TEST_P(LineReaderBlocks, LinesPastTheMillionthThatMightEndAChunk) {
    TTempDir dir;
    std::string lead;
    for (int i = 0; i < 1000001; ++i)
        lead += "x\n";
    for (const std::string end : {"\r[END]", "[EN\rD]\r", "[END]\r\r", "[\rE\rN\rD\r]"}) {
        const std::string path = dir.File("stray.mp");
        test::WriteFile(path, lead + end + "\nnext\n[END]\n");
        TChunkReader reader(path);
        TLineList lines;
        ASSERT_TRUE(reader.ReadChunk(lines));
        EXPECT_EQ(lines.Count(), 1000002) << testing::PrintToString(end);
        EXPECT_EQ(LineAt(lines, 1000001), "[END]");
        ASSERT_TRUE(reader.ReadChunk(lines));
        EXPECT_EQ(LineAt(lines, 0), "next");
    }
    // A line that might end the chunk but comes in many blocks is looked at once whole.
    const std::string path = dir.File("long.mp");
    test::WriteFile(path, lead + "[" + std::string(3 << 20, 'x') + "\r\n[END]\nnext\n");
    TChunkReader reader(path);
    TLineList lines;
    ASSERT_TRUE(reader.ReadChunk(lines));
    EXPECT_EQ(lines.Count(), 1000003);
    EXPECT_EQ(LineAt(lines, 1000002), "[END]");
}

TEST_P(LineReaderBlocks, LongLinesAcrossBlocks) {
    TTempDir dir;
    const std::string path = dir.File("long.mp");
    const std::string longLine(3 << 20, 'q');
    // A stray CR near the start of a line that comes in many blocks.
    test::WriteFile(path, "a\rb" + longLine + "\n" + longLine + "\r\n" + longLine + "\rz");
    const auto chunks = Chunks(path);
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(chunks[0].size(), 3u);
    EXPECT_EQ(chunks[0][0], "ab" + longLine);
    EXPECT_EQ(chunks[0][1], longLine);
    EXPECT_EQ(chunks[0][2], longLine + "z");
}

TEST_P(LineReaderBlocks, MatchesASimpleSplitOnRandomText) {
    // Every CR is dropped: it either belongs to a CR LF or stands alone.
    TTempDir dir;
    const std::string path = dir.File("random.mp");
    std::mt19937 random(42);
    const char alphabet[] = {'a', 'b', '\r', '\n', '[', 'E', 'P', 'T'};
    for (int round = 0; round < 300; ++round) {
        std::string content(size_t(random() % 400), ' ');
        for (char& c : content)
            c = alphabet[random() % (round % 2 ? 8 : 4)];
        std::vector<std::string> expected;
        std::string line;
        for (char c : content) {
            if (c == '\n') {
                expected.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
        if (!content.empty() && content.back() != '\n')
            expected.push_back(line);
        test::WriteFile(path, content);
        std::vector<std::string> lines;
        for (const auto& chunk : Chunks(path))
            lines.insert(lines.end(), chunk.begin(), chunk.end());
        ASSERT_EQ(lines, expected) << testing::PrintToString(content);
    }
}

TEST_P(LineReaderBlocks, APipeGivesTheSameChunksAsAFile) {
    TTempDir dir;
    std::string content;
    for (int i = 0; i < 1000001; ++i)
        content += i % 3 ? "x\n" : i % 2 ? "y\r\n" : "\r[P\r\n";
    content += "[END]\r\nsecond\rchunk";
    const std::string file = dir.File("file.mp");
    test::WriteFile(file, content);
    const std::string fifo = dir.File("fifo.mp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { test::WriteFile(fifo, content); });
    const auto piped = Chunks(fifo);
    writer.join();
    const auto mapped = Chunks(file);
    ASSERT_EQ(piped.size(), 2u);
    EXPECT_EQ(piped, mapped);
    EXPECT_EQ(piped[1], (std::vector<std::string>{"secondchunk"}));
}

// A chunk read piece by piece: every piece but its last ends at an "[END]" line, and the
// pieces hold the chunk's lines, indices, line numbers and header candidates, whether
// they are read or mapped (past a stretch without "[END]" too long to read).
TEST_P(LineReaderBlocks, PiecesMakeUpTheirChunk) {
    TTempDir dir;
    const std::string path = dir.File("pieces.mp");
    std::string content;
    for (int i = 0; content.size() < (size_t(3) << 20); ++i)
        content += i % 5 == 0   ? "[POLYGON]\r\n"
                   : i % 5 == 1 ? "[POI]\n"
                   : i % 5 == 2 ? "[END]\r\n"
                   : i % 7 == 3 ? "[E\rND]\n"
                                : std::string(size_t(i % 90), 'x') + "\n";
    std::string noEnd;
    while (noEnd.size() <= TChunkReader::LargestReadChunk)
        noEnd += std::string(4095, 'y') + "\n";
    std::string lead;
    for (int i = 0; i <= TChunkReader::ChunkEndIndex; ++i)
        lead += "x\n";
    content = lead + content + noEnd + "[END]\n" + content;
    test::WriteFile(path, content);

    TChunkReader whole(path), pieces(path);
    TLineList chunk, piece;
    TLargeArray<char> bytes;
    int chunks = 0;
    for (; whole.ReadChunk(chunk); ++chunks) {
        std::vector<TLinePlace> candidates;
        std::vector<std::string> lines;
        uint64_t fileBegin = 0;
        for (bool first = true;; first = false) {
            ASSERT_TRUE(pieces.ReadPiece(piece, bytes, 64 << 10));
            EXPECT_EQ(piece.FileLineNumber(0), chunk.FileLineNumber(0));
            EXPECT_EQ(piece.First().Index, TLineIndex(lines.size()));
            if (first)
                fileBegin = piece.FileBegin();
            for (TLineCursor line(piece, piece.First()); !line.AtEnd(); line.Next())
                lines.emplace_back(line.Line());
            for (const TLinePlace place : piece.HeaderCandidates())
                candidates.push_back({place.Index, InFile(piece, place)});
            if (piece.EndsChunk())
                break;
            EXPECT_EQ(lines.back(), "[END]");
        }
        EXPECT_EQ(fileBegin, chunk.FileBegin());
        EXPECT_EQ(piece.FileEnd(), chunk.FileEnd());
        EXPECT_EQ(piece.End().Index, chunk.Count());
        std::vector<std::string> chunkLines;
        for (TLineCursor line(chunk, chunk.First()); !line.AtEnd(); line.Next())
            chunkLines.emplace_back(line.Line());
        EXPECT_EQ(lines, chunkLines) << "chunk " << chunks;
        ASSERT_EQ(candidates.size(), chunk.HeaderCandidates().size());
        for (size_t i = 0; i < candidates.size(); ++i) {
            EXPECT_EQ(candidates[i].Index, chunk.HeaderCandidates()[i].Index);
            EXPECT_EQ(candidates[i].Offset, InFile(chunk, chunk.HeaderCandidates()[i]));
        }
    }
    EXPECT_EQ(chunks, 2);
    EXPECT_FALSE(pieces.ReadPiece(piece, bytes, 64 << 10));
}

// The look ahead at a chunk finds where reading ends it and its lines, whatever the line
// ends, the stray CRs and the lines that come in several of its blocks; a chunk longer
// than it may look is left uncounted.
TEST_P(LineReaderBlocks, CountingAChunkFindsWhatReadingFinds) {
    TTempDir dir;
    std::string lead, crLfLead;
    for (int i = 0; i <= TChunkReader::ChunkEndIndex; ++i) {
        lead += "x\n";
        crLfLead += std::string(size_t(i % 300), 'c') + "\r\n";
    }
    const std::string longLine(3 << 20, 'q');
    const std::string contents[] = {
        "a",
        "a\nb\n",
        "[END]\n[END]",
        lead + "[END]\n[END]\nnext\n[END]\r\nlast",
        lead + "\r[END]\nnext\n[END]\n",
        lead + "[EN\rD]\r\n[\rE\rN\rD\r]\n",
        lead + "[END]x\n[" + longLine + "\r\n[END]\nnext\n",
        lead + longLine + "[END]\n" + longLine + "\n[END]\n",
        crLfLead + "[END]\r\n" + crLfLead + "[END]\r\nlast\r\n",
        lead + "[END]\n", // "[END]" with the file's last LF
    };
    for (const std::string& content : contents) {
        const std::string path = dir.File("count.mp");
        test::WriteFile(path, content);
        TChunkReader reader(path);
        TLineList chunk;
        int chunks = 0;
        for (uint64_t begin = 0; reader.ReadChunk(chunk); begin = chunk.FileEnd(), ++chunks) {
            const std::optional<TChunkExtent> counted = reader.CountChunk(begin, UINT64_MAX);
            ASSERT_TRUE(counted) << "chunk " << chunks << " of " << content.size() << " bytes";
            EXPECT_EQ(counted->Lines, chunk.Count())
                << "chunk " << chunks << " of " << content.size() << " bytes";
            EXPECT_EQ(counted->FileEnd, chunk.FileEnd())
                << "chunk " << chunks << " of " << content.size() << " bytes";
            EXPECT_FALSE(reader.CountChunk(begin, chunk.FileEnd() - begin - 1));
        }
        EXPECT_GE(chunks, 1);
    }
    const std::string empty = dir.File("empty.mp");
    test::WriteFile(empty, "");
    EXPECT_FALSE(TChunkReader(empty).CountChunk(0, UINT64_MAX));
}

TEST(LineReader, MissingFileAndDirectoryNameThePath) {
    TTempDir dir;
    for (const std::string& path : {dir.File("missing.mp"), dir.Path().string()}) {
        try {
            TChunkReader reader(path);
            TLineList lines;
            reader.ReadChunk(lines);
            ADD_FAILURE() << path;
        } catch (const std::system_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(LineReader, AFileThatChangesWhileReadFailsInWords) {
    // A file is read to where it ends now or to its first size, whichever comes first. A
    // chunk too large to read is split from a mapping: cut short under it, the pages past
    // the new end read as zeros instead of ending the program. Either way the reader says
    // so when asked.
    TTempDir dir;
    std::string twoChunks;
    for (int i = 0; i < 1000001; ++i)
        twoChunks += "x\n";
    twoChunks += "[END]\n";
    for (int i = 0; i < 1000001; ++i)
        twoChunks += "y\n";
    twoChunks += "[END]\n";
    // No "[END]" line: one chunk, larger than is read.
    const std::string oneMappedChunk(TChunkReader::LargestReadChunk + 4096, '\n');
    const struct {
        const char* name;
        const std::string& content;
        bool cut;
    } cases[] = {
        {"cut.mp", twoChunks, true},
        {"grown.mp", twoChunks, false},
        {"mapped.mp", oneMappedChunk, true},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(c.name);
        test::WriteFile(path, c.content);
        TChunkReader reader(path);
        TLineList lines;
        ASSERT_TRUE(reader.ReadChunk(lines));
        EXPECT_NO_THROW(reader.CheckUnchanged());
        if (c.cut) {
            ASSERT_EQ(::truncate(path.c_str(), 100000), 0);
            if (&c.content == &oneMappedChunk) {
                // No SIGBUS: the lines past the new end read as zeros, and the lines
                // counted past those as empty.
                EXPECT_EQ(LineAt(lines, 200000), "");
                const std::string zeros = LineAt(lines, 100000);
                EXPECT_EQ(zeros.find_first_not_of('\0'), std::string::npos);
                EXPECT_FALSE(zeros.empty());
            }
        } else {
            std::ofstream(path, std::ios::app) << c.content;
        }
        while (reader.ReadChunk(lines))
            (void)LineAt(lines, lines.Count() - 1);
        try {
            reader.CheckUnchanged();
            ADD_FAILURE() << path;
        } catch (const TMapFileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      path + ": the file changed while it was read: it was " +
                          std::to_string(c.content.size()) + " bytes when it was opened and is " +
                          std::to_string(c.cut ? 100000 : 2 * c.content.size()) + " bytes now");
        }
    }
}

TEST(LineReaderDeathTest, ABusErrorOutsideTheReadersMappingsStillEndsTheProgram) {
    TTempDir dir;
    const std::string path = dir.File("other.bin");
    test::WriteFile(path, std::string(1 << 16, 'a'));
    { // a reader's mapping puts the handler in place
        TChunkReader reader(path);
        TLineList lines;
        reader.ReadChunk(lines);
    }
    EXPECT_DEATH(
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            auto* map =
                static_cast<volatile char*>(::mmap(nullptr, 1 << 16, PROT_READ, MAP_SHARED, fd, 0));
            ::ftruncate(::open(path.c_str(), O_WRONLY), 0);
            (void)map[1 << 15];
        },
        "");
}
