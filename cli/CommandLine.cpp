// The command line of quarnc and of quarnc-render: the commands each program has are
// listed by its main(); this runs the one named and turns the outcome into the exit
// code: 0 done, 1 failed, 2 a command line that does not parse.
#include "Command.h"
#include "ProgressBar.h"
#include "quarn/Version.h"

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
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

// The number of single-letter edits (insert, delete, replace, swap two neighbours) from
// one word to another: a mistyped command is a small distance from the one meant.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "unknown command 'compil'; did you mean 'compile'?", or the list of the commands when
// none is near.
std::string UnknownCommandText(std::string_view name, const std::vector<std::string>& known) {
    std::string nearest;
    size_t best = 3; // more edits than this are no typo
    for (const std::string& command : known) {
        const size_t distance = command.starts_with(name) ? 1 : EditDistance(name, command);
        if (distance < best) {
            best = distance;
            nearest = command;
        }
    }
    std::string text = "unknown command '" + std::string(name) + "'";
    if (!nearest.empty())
        return text + "; did you mean '" + nearest + "'?";
    text += "; the commands are";
    for (size_t i = 0; i < known.size(); ++i)
        text += (i == 0 ? " " : ", ") + known[i];
    return text;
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
    std::vector<std::string> names;
    for (const auto& command : commands) {
        subcommands.push_back(command->Register(app));
        names.push_back(subcommands.back()->get_name());
    }
    // "quarnc help [COMMAND]", as the tools of the field have it.
    std::string helpTopic;
    CLI::App* help = app.add_subcommand("help", "Show the help of quarnc, or of one command");
    help->add_option("command", helpTopic, "The command whose help to show")->type_name("COMMAND");
    names.push_back("help");

    // A misspelt command is named, with the nearest one, instead of CLI11's "A subcommand
    // is required".
    const auto isKnown = [&names](std::string_view word) {
        return std::find(names.begin(), names.end(), word) != names.end();
    };
    if (argc > 1 && argv[1][0] != '-' && !isKnown(argv[1])) {
        fmt::print(stderr, "quarnc: {}\nRun with --help for more information.\n",
                   UnknownCommandText(argv[1], names));
        return ExitUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? ExitOk : ExitUsage;
    }

    if (help->parsed()) {
        // Made by the formatter as "--help" makes them: App::help would give the help of
        // the command parsed, which is "help" itself.
        const CLI::App* topic = &app;
        for (const CLI::App* subcommand : subcommands)
            if (subcommand->get_name() == helpTopic)
                topic = subcommand;
        if (topic != &app || helpTopic.empty()) {
            const std::string prev =
                topic == &app ? app.get_name() : app.get_name() + " " + topic->get_name();
            std::cout << topic->get_formatter()->make_help(topic, prev, CLI::AppFormatMode::Normal);
            return ExitOk;
        }
        fmt::print(stderr, "quarnc: {}\n", UnknownCommandText(helpTopic, names));
        return ExitUsage;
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
