// The compiled store's copies: adding a compiled file (checked, then copied in the
// kernel), substituting the store by it, saving the store through a file beside the
// target, and quarnc's commit, which names a store made beside the target instead; and
// the growth of the compile buffer.
#include "store/CompiledStore.h"
#include "store/MemoryStream.h"
#include "store/TemporaryFileStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace quarn;

// A compiled map of about `megabytes` MB of building outlines of 10 points.
std::string MakeMapFile(int megabytes) {
    const std::string name = "quarn-bench-" + std::to_string(megabytes) + ".lmp";
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    TMemoryStream map;
    map.SetPosition(BoundsHeaderSize);
    TMapPoint points[10];
    for (int i = 0; uint64_t(map.Size()) < uint64_t(megabytes) << 20; ++i) {
        for (int k = 0; k < 10; ++k)
            points[k] = {i + k, i - k};
        WriteRecord(map, {10, rkBuilding, 0}, points);
    }
    map.SetPosition(0);
    uint8_t header[BoundsHeaderSize];
    EncodeBounds({0, 1 << 30, 1 << 30, -(1 << 30)}, header);
    map.Write(header, BoundsHeaderSize);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(map.Bytes().data()), std::streamsize(map.Size()));
    return path;
}

void BM_AddCompiledFile(benchmark::State& state) {
    const std::string path = MakeMapFile(int(state.range(0)));
    for (auto _ : state) {
        TTemporaryFileStream store;
        InitCompiledStore(store);
        benchmark::DoNotOptimize(AddCompiledFile(path, store));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
    std::remove(path.c_str());
}
BENCHMARK(BM_AddCompiledFile)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ReplaceAndSave(benchmark::State& state) {
    const std::string path = MakeMapFile(int(state.range(0)));
    const std::string out = path + ".saved";
    TTemporaryFileStream store;
    for (auto _ : state) {
        ReplaceWithCompiledFile(path, store);
        SaveCompiledStore(store, out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * (state.range(0) << 20));
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ReplaceAndSave)->Arg(64)->Unit(benchmark::kMillisecond);

// quarnc's run in small: a store filled with the map, then saved. Argument 1: the store
// is made beside the target and named (CreateCompiledStoreFor); 0: it is kept in TMPDIR
// and copied, as where the target's folder cannot hold it.
void BM_FillAndCommit(benchmark::State& state) {
    const std::string path = MakeMapFile(int(state.range(0)));
    const std::string out = path + ".committed";
    for (auto _ : state) {
        std::unique_ptr<TTemporaryFileStream> store;
        if (state.range(1)) {
            store = CreateCompiledStoreFor(out);
        } else {
            store = std::make_unique<TTemporaryFileStream>();
            InitCompiledStore(*store);
        }
        AddCompiledFile(path, *store);
        CommitCompiledStore(*store, out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_FillAndCommit)->Args({64, 1})->Args({64, 0})->Unit(benchmark::kMillisecond);

// The compile buffer filled record by record to the given size in MB, as the compiler
// does, then emptied.
void BM_CompileBufferGrowth(benchmark::State& state) {
    const uint64_t bytes = uint64_t(state.range(0)) << 20;
    TMapPoint points[10];
    for (auto _ : state) {
        TMemoryStream buffer;
        buffer.SetPosition(BoundsHeaderSize);
        for (int i = 0; buffer.Size() < bytes; ++i) {
            for (int k = 0; k < 10; ++k)
                points[k] = {i + k, i - k};
            WriteRecord(buffer, {10, rkBuilding, 0}, points);
        }
        benchmark::DoNotOptimize(buffer.Bytes().data());
        buffer.Clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_CompileBufferGrowth)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
