// Thinning the house numbers of one file: the grids beside the lists against the plain
// scan of the lists, and whole files of house-number sections through the driver.
#include "compiler/core/HouseNumber.h"
#include "compiler/polish/CompileMpFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quarn;

namespace {

// House numbers of a town, in map units: spread over a square so that neighbours stand
// about 60 units (some 15 m) apart on average, which leaves many of them within the
// windows of both tests. Deterministic, and the same for every benchmark of one size.
const std::vector<TMapPoint>& TownPoints(int64_t count) {
    static std::map<int64_t, std::vector<TMapPoint>> cache;
    auto& points = cache[count];
    if (points.empty()) {
        std::mt19937_64 random(count);
        const auto side = int64_t(std::sqrt(double(count)) * 60);
        std::uniform_int_distribution<int64_t> coordinate(0, side);
        points.reserve(size_t(count));
        // Around Moscow, where longitudes and latitudes run in the tens of millions.
        for (int64_t i = 0; i < count; ++i)
            points.push_back(
                {int32_t(17334052 + coordinate(random)), int32_t(25692273 + coordinate(random))});
    }
    return points;
}

// House numbers as a map has them: streets of 3 to 12 numbers within 180 units of a
// point that wanders on by a few hundred units between streets and now and then jumps
// elsewhere in an area of 10 × 20 degrees. Consecutive points are close, most cells
// of the grids stay empty, and the grids grow to millions of points.
const std::vector<TMapPoint>& StreetPoints(int64_t count) {
    static std::map<int64_t, std::vector<TMapPoint>> cache;
    auto& points = cache[count];
    if (points.empty()) {
        std::mt19937_64 random(count);
        const auto uniform = [&](int64_t low, int64_t high) {
            return std::uniform_int_distribution<int64_t>(low, high)(random);
        };
        int64_t x = 0;
        int64_t y = 0;
        points.reserve(size_t(count));
        while (int64_t(points.size()) < count) {
            if (points.empty() || uniform(0, 150) == 0) {
                x = 9216000 + uniform(0, 9216000);
                y = 20736000 + uniform(0, 4608000);
            }
            x += uniform(-370, 370);
            y += uniform(-230, 230);
            for (int64_t n = uniform(3, 12); n > 0 && int64_t(points.size()) < count; --n)
                points.push_back(
                    {int32_t(x + uniform(-184, 184)), int32_t(y + uniform(-184, 184))});
        }
    }
    return points;
}

void ReportKinds(benchmark::State& bench, const TFileCompileState& state) {
    bench.counters["heads"] = double(state.HeadCount);
    bench.counters["kept"] = double(state.KeptCount);
}

// Thins `points` through the grids as the house numbers of one file, once an iteration.
void ThinAsOneFile(benchmark::State& bench, const std::vector<TMapPoint>& points) {
    TFileCompileState state;
    for (auto _ : bench) {
        state.StartFile();
        for (const TMapPoint p : points)
            benchmark::DoNotOptimize(ThinHouseNumber(state, p));
    }
    ReportKinds(bench, state);
    bench.SetItemsProcessed(int64_t(bench.iterations()) * int64_t(points.size()));
}

void BM_ThinningGrid(benchmark::State& bench) {
    ThinAsOneFile(bench, TownPoints(bench.range(0)));
}
BENCHMARK(BM_ThinningGrid)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_ThinningGridStreets(benchmark::State& bench) {
    ThinAsOneFile(bench, StreetPoints(bench.range(0)));
}
BENCHMARK(BM_ThinningGridStreets)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(5000000)
    ->Unit(benchmark::kMillisecond);

// The same thinning answered by scanning the lists, for comparison: its time grows with
// the square of the count.
void BM_ThinningScan(benchmark::State& bench) {
    const auto& points = TownPoints(bench.range(0));
    TFileCompileState state;
    for (auto _ : bench) {
        state.StartFile();
        for (const TMapPoint p : points) {
            const bool nearHead = NearAny(state.HeadPoints, state.HeadCount, p, HeadThreshold);
            if (NearAny(state.KeptPoints, state.KeptCount, p, KeptThreshold))
                continue;
            if (!nearHead)
                AppendPoint(state.HeadPoints, state.HeadCount, p);
            AppendPoint(state.KeptPoints, state.KeptCount, p);
        }
    }
    ReportKinds(bench, state);
    bench.SetItemsProcessed(int64_t(bench.iterations()) * bench.range(0));
}
BENCHMARK(BM_ThinningScan)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

std::string DegreesText(int32_t units) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7f", double(units) / MapUnitsPerDegree);
    return text;
}

// A file of `count` labelled house-number sections, written once per size.
std::string HouseNumberFile(int64_t count) {
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("quarn-bench-houses-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".mp"))
            .string();
    if (std::filesystem::exists(path))
        return path;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + path);
    int64_t i = 0;
    for (const TMapPoint p : TownPoints(count)) {
        const std::string section = "[POI]\nType=0x3300\nLabel=" + std::to_string(++i % 400) +
                                    "a\nData0=(" + DegreesText(p.Y) + "," + DegreesText(p.X) +
                                    ")\n[END]\n\n";
        std::fwrite(section.data(), 1, section.size(), out);
    }
    std::fclose(out);
    return path;
}

void BM_CompileHouseNumberFile(benchmark::State& bench) {
    const std::string path = HouseNumberFile(bench.range(0));
    TFileCompileState state;
    TMemoryStream buffer;
    for (auto _ : bench)
        CompileMpFile(path, 0, buffer, {}, {}, {}, state);
    std::filesystem::remove(path);
    ReportKinds(bench, state);
    bench.counters["records"] = double(state.Stats.Records);
    bench.SetItemsProcessed(int64_t(bench.iterations()) * bench.range(0));
}
BENCHMARK(BM_CompileHouseNumberFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
