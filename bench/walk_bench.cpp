// The walking thread's work alone: ParseLines over the pieces of a generated map that are
// held in memory, so that neither reading nor the compiling side is in the figure. The map
// is small enough to stay in the last-level cache; in quarnc each piece is walked by the
// thread that has just read it, from its own processor's cache.
#include "compiler/polish/ChunkPipeline.h"
#include "compiler/polish/ChunkScan.h"
#include "compiler/polish/LineReader.h"
#include "compiler/polish/ParsedChunk.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quarn;

namespace {

// A map of 20 MB from quarn-genmap with `share` of its bytes in selected sections, written
// once per share into the temporary folder.
std::string GeneratedMap(double share) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quarn-walk-bench-" + std::to_string(::getpid()) + "-" +
                               std::to_string(int(share * 100)) + ".mp"))
                                 .string();
    if (!std::filesystem::exists(path)) {
        const std::string command = std::string(QUARN_GENMAP) + " -o " + path +
                                    " --size-mb 20 --seed 7 --selected-share " +
                                    std::to_string(share) + " 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot generate " + path);
    }
    return path;
}

// Every piece of a file, read as quarnc reads them, each into a buffer of its own.
struct TPieces {
    std::vector<std::unique_ptr<TLineList>> Lines;
    std::vector<std::unique_ptr<TLargeArray<char>>> Bytes;
    uint64_t Size = 0;

    explicit TPieces(const std::string& path) {
        TChunkReader reader(path);
        for (;;) {
            auto lines = std::make_unique<TLineList>();
            auto bytes = std::make_unique<TLargeArray<char>>();
            if (!reader.ReadPiece(*lines, *bytes, TChunkPipeline::PieceBytes))
                break;
            Size += lines->FileEnd() - lines->FileBegin();
            Lines.push_back(std::move(lines));
            Bytes.push_back(std::move(bytes));
        }
    }
};

void BM_WalkPieces(benchmark::State& bench, double share) {
    const std::string path = GeneratedMap(share);
    const TPieces pieces(path);
    std::filesystem::remove(path);
    TParsedChunk parsed;
    size_t steps = 0;
    for (auto _ : bench) {
        steps = 0;
        for (const auto& lines : pieces.Lines) {
            parsed.Clear();
            ParseLines(*lines, 0, parsed);
            steps += parsed.Steps.size();
        }
    }
    bench.counters["steps"] = double(steps);
    bench.SetBytesProcessed(int64_t(bench.iterations()) * int64_t(pieces.Size));
}
BENCHMARK_CAPTURE(BM_WalkPieces, one_fifth, 0.2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WalkPieces, one_half, 0.5)->Unit(benchmark::kMillisecond);

} // namespace
