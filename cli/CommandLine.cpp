// The command line of quarnc and of quarnc-render: the commands each program has are
// listed by its main(); this runs the one named and turns the outcome into the exit
// code: 0 done, 1 failed, 2 a command line that does not parse.
#include "Command.h"
#include "ProgressBar.h"
#include "quarn/Version.h"

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// The progress bar fits the terminal on standard error. QUARNC_PROGRESS_INTERVAL_MS sets
// the time between its draws, for tests that watch it on a small file.
quarn::TProgressBar::TSettings ProgressSettings() {
    quarn::TProgressBar::TSettings settings;
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        settings.Columns = size.ws_col;
    if (const char* interval = std::getenv("QUARNC_PROGRESS_INTERVAL_MS"))
        settings.Interval = std::chrono::milliseconds(std::atoi(interval));
    return settings;
}

} // namespace

namespace quarn {

int RunCommandLine(int argc, char** argv, std::span<const std::unique_ptr<TCommand>> commands) {
    CLI::App app{
        "quarnc: compiles Polish-format maps (.mp) and OpenStreetMap files into compiled maps "
        "(.lmp)"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every command");
    app.set_version_flag("--version", std::string(Version), "Print the version and exit");

    std::vector<CLI::App*> subcommands;
    for (const auto& command : commands)
        subcommands.push_back(command->Register(app));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? ExitOk : ExitUsage;
    }

    const bool errorIsTerminal = ::isatty(STDERR_FILENO) == 1;
    TProgressBar progress(std::cerr, errorIsTerminal, ProgressSettings());
    const TCommandOutput output{std::cout, progress, std::cerr, errorIsTerminal};
    try {
        for (size_t i = 0; i < subcommands.size(); ++i)
            if (subcommands[i]->parsed())
                return commands[i]->Run(output) ? ExitOk : ExitFailed;
        return ExitOk;
    } catch (const std::bad_alloc&) {
        progress.Clear();
        std::cout.flush();
        fmt::print(stderr, "quarnc: not enough memory\n");
    } catch (const std::exception& e) {
        progress.Clear();
        std::cout.flush();
        fmt::print(stderr, "quarnc: {}\n", e.what());
    }
    return ExitFailed;
}

} // namespace quarn
