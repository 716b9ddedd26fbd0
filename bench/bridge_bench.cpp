// Joining the rings of large polygons: the spatial search against the plain n × m scan,
// on outlines that are still written (under 65536 points), with many equally near pairs.
#include "compiler/core/BridgeRings.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace quarn;
using TPoints = std::vector<quarn::TMapPoint>;

// A square of `count` points (a multiple of 4) on the integer lattice, `step` apart,
// from (x, y) counter-clockwise. Squares on a lattice give many pairs at equal distance.
TPoints Square(int32_t x, int32_t y, int32_t count, int32_t step) {
    TPoints points;
    const int32_t side = count / 4;
    for (int32_t i = 0; i < side; ++i)
        points.push_back({x + i * step, y});
    for (int32_t i = 0; i < side; ++i)
        points.push_back({x + side * step, y + i * step});
    for (int32_t i = 0; i < side; ++i)
        points.push_back({x + (side - i) * step, y + side * step});
    for (int32_t i = 0; i < side; ++i)
        points.push_back({x, y + (side - i) * step});
    return points;
}

// An outer square holding a grid of square holes, every ring `points` long.
std::vector<TPoints> Town(int32_t rings, int32_t points) {
    const int32_t holeSide = points / 4;
    const int32_t gap = holeSide / 4;
    int32_t perRow = 1;
    while (perRow * perRow < rings - 1)
        ++perRow;
    const int32_t extent = perRow * (holeSide + gap) + gap;
    std::vector<TPoints> out;
    // The outer side is a multiple of its point count so its points stay on the lattice.
    const int32_t outerStep = (extent + holeSide - 1) / holeSide;
    out.push_back(Square(0, 0, points, outerStep));
    for (int32_t k = 0; k + 1 < rings; ++k)
        out.push_back(Square(gap + (k % perRow) * (holeSide + gap),
                             gap + (k / perRow) * (holeSide + gap), points, 1));
    return out;
}

void Fill(TOutlineRings& storage, const std::vector<TPoints>& rings) {
    storage.Clear();
    for (const TPoints& ring : rings) {
        for (const TMapPoint p : ring)
            storage.AddPoint(p);
        storage.AcceptRing();
    }
}

// Each iteration refills the storage (a copy of the points, small beside the join) and
// joins the rings.
void Join(benchmark::State& state, TBridgeSearch search) {
    const auto rings = Town(int32_t(state.range(0)), int32_t(state.range(1)));
    TOutlineRings storage;
    for (auto _ : state) {
        Fill(storage, rings);
        BridgeRings(storage, search);
        benchmark::DoNotOptimize(storage.Points.data());
    }
    state.counters["outline"] = double(storage.PointCount(0));
}

void Spatial(benchmark::State& state) {
    Join(state, TBridgeSearch::Spatial);
}
void Exhaustive(benchmark::State& state) {
    Join(state, TBridgeSearch::Exhaustive);
}
void Auto(benchmark::State& state) {
    Join(state, TBridgeSearch::Auto);
}

} // namespace

// The two large shapes: 64 × 1000 and 16 × 4000 points.
BENCHMARK(Spatial)->Args({64, 1000})->Args({16, 4000})->Unit(benchmark::kMillisecond);
BENCHMARK(Exhaustive)->Args({64, 1000})->Args({16, 4000})->Unit(benchmark::kMillisecond);
// Small sections, where the plain scan should win: they place SpatialSearchPairs.
BENCHMARK(Spatial)->ArgsProduct({{2, 4}, {8, 32, 64, 128, 256}})->Unit(benchmark::kMicrosecond);
BENCHMARK(Exhaustive)->ArgsProduct({{2, 4}, {8, 32, 64, 128, 256}})->Unit(benchmark::kMicrosecond);
BENCHMARK(Auto)->ArgsProduct({{2, 4}, {8, 32, 64, 128, 256}})->Unit(benchmark::kMicrosecond);
