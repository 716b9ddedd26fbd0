// The window's load command against quarnc on the same Polish-format map: the real
// TForm1, shown on Qt's offscreen platform, compiles the map through LoadBtn with the Qt
// PollCancel (events handled every 20 ms, repaints of the report and the progress bar),
// and `quarnc compile` runs as its own process. Each run is timed from the click (or the
// start of the process) to the end of the command; use --benchmark_repetitions and read
// the medians.
//   load_bench MAP.mp [benchmark flags]       (bench/load.sh generates the map and runs it)
#include "ui/FileDialogs.h"
#include "ui/QtPlatform.h"
#include "ui/Unit1.h"

#include "store/TemporaryFileStream.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

std::string MapPath;

// User and system time of a finished run, in seconds: on a machine shared with other work
// it says more than the wall clock, which the others' load stretches.
double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The Qt platform with one difference: the open dialog chooses the map at once.
class TBenchPlatform : public quarn::TQtPlatform {
  public:
    bool ExecuteOpenDialog(QWidget*, quarn::TOpenDialog& dialog) override {
        dialog.Files = QStringList{QString::fromStdString(MapPath)};
        dialog.FileName = dialog.Files.front();
        return true;
    }
    void ShowMessage(QWidget*, const QString& text) override { Messages << text; }
    void ShowError(QWidget*, const QString& message) override { Messages << message; }

    QStringList Messages;
};

void BM_WindowLoad(benchmark::State& state) {
    for (auto _ : state) {
        TBenchPlatform platform;
        quarn::TForm1 form(platform);
        form.show();
        QCoreApplication::processEvents();

        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before); // all threads, the driver's reader too
        const auto start = std::chrono::steady_clock::now();
        form.LoadBtn->click();
        const auto end = std::chrono::steady_clock::now();
        ::getrusage(RUSAGE_SELF, &after);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["cpu_s"] = CpuSeconds(after) - CpuSeconds(before);

        if (!platform.Messages.isEmpty()) {
            state.SkipWithError(platform.Messages.front().toStdString().c_str());
            break;
        }
        state.counters["store_MB"] = double(form.TempFile()->Size()) / 1e6;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(MapPath)));
}

void BM_Quarnc(benchmark::State& state) {
    const std::string output =
        (std::filesystem::temp_directory_path() / "quarn-load-bench.lmp").string();
    const char* argv[] = {QUARNC_PATH, "compile", "-o", output.c_str(), MapPath.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0); // the report
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int status = 0;
        rusage usage{};
        const int spawned =
            posix_spawn(&pid, QUARNC_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
        if (spawned == 0)
            ::wait4(pid, &status, 0, &usage);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["cpu_s"] = CpuSeconds(usage);
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("quarnc compile failed");
            break;
        }
        state.counters["store_MB"] = double(std::filesystem::file_size(output)) / 1e6;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove(output);
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(MapPath)));
}

BENCHMARK(BM_WindowLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quarnc)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (argc != 2 || !std::filesystem::is_regular_file(argv[1])) {
        std::fprintf(stderr, "usage: load_bench MAP.mp [benchmark flags]\n");
        return 2;
    }
    MapPath = std::filesystem::absolute(argv[1]).string();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
