// Coordinate lines through ParseDataLine, in nanoseconds per number: the lines of a
// generated map (outlines of several points, house numbers of one), with five or seven
// decimals and both hemispheres.
#include "compiler/polish/Coordinates.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace quarn;

namespace {

enum TDecimals { dMixed, dFive, dSeven };

// One text holding all lines, each ended by LF as in a mapped file, so that the numbers
// at the ends of the lines are followed by what follows them there.
struct TLines {
    std::string text;
    std::vector<std::string_view> lines;
    int64_t numbers = 0;
};

void AppendNumber(std::string& out, std::mt19937_64& random, int32_t maxDegrees, TDecimals kind) {
    const int decimals = kind == dFive ? 5 : kind == dSeven ? 7 : (random() % 2 ? 5 : 7);
    int64_t value = int64_t(random() % (uint64_t(maxDegrees) * 10000000));
    char buffer[32];
    // Southern and western values a quarter of the time.
    std::snprintf(buffer, sizeof buffer, "%s%lld.%07lld", random() % 4 ? "" : "-",
                  static_cast<long long>(value / 10000000),
                  static_cast<long long>(value % 10000000));
    out += std::string_view(buffer).substr(0, std::string_view(buffer).size() - (7 - decimals));
}

TLines MakeLines(TDecimals kind) {
    TLines r;
    std::mt19937_64 random(11);
    std::vector<size_t> ends;
    for (int i = 0; i < 20000; ++i) {
        // Two outlines of 4 to 12 points for every house number.
        const int points = i % 3 == 2 ? 1 : 4 + int(random() % 9);
        r.text += "Data0=";
        for (int k = 0; k < points; ++k) {
            r.text += k ? ",(" : "(";
            AppendNumber(r.text, random, 90, kind);
            r.text += ',';
            AppendNumber(r.text, random, 180, kind);
            r.text += ')';
        }
        ends.push_back(r.text.size());
        r.text += '\n';
        r.numbers += 2 * points;
    }
    size_t from = 0;
    for (const size_t end : ends) {
        r.lines.emplace_back(r.text.data() + from, end - from);
        from = end + 1;
    }
    return r;
}

void BM_ParseDataLine(benchmark::State& bench) {
    const TLines lines = MakeLines(TDecimals(bench.range(0)));
    TMapBounds bounds = EmptyBounds;
    TMapPoint current{0, 0};
    for (auto _ : bench) {
        int64_t sum = 0;
        for (const std::string_view line : lines.lines)
            sum += ParseDataLine(line, bounds, current, [&](TMapPoint p) { sum += p.X ^ p.Y; });
        benchmark::DoNotOptimize(sum);
    }
    // The inverse of numbers per second of CPU time.
    bench.counters["per_number"] =
        benchmark::Counter(double(lines.numbers), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseDataLine)->ArgName("decimals")->Arg(dMixed)->Arg(dFive)->Arg(dSeven);

} // namespace
