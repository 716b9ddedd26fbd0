#pragma once
// The shape every quarnc command has: it adds itself and its options to the command line,
// and runs once the line is parsed. main() only lists the commands; RunCommandLine
// dispatches to the one named and turns failures into exit codes.
#include <memory>
#include <ostream>
#include <span>

namespace CLI {
class App;
}

namespace quarn {

class TProgressBar;

/// Where a command writes: its results to `Out`, the progress of long work to `Progress`
/// (which draws only on a terminal), words for a person watching to `Error` (standard
/// error) only when `ErrorIsTerminal`, which main() decides once and tests may force.
/// Failures are not written: they are thrown.
struct TCommandOutput {
    std::ostream& Out;
    TProgressBar& Progress;
    std::ostream& Error;
    bool ErrorIsTerminal = false;
};

class TCommand {
  public:
    virtual ~TCommand() = default;

    /// Adds the command to `app` as a subcommand whose options fill the command's own
    /// fields, and returns that subcommand.
    virtual CLI::App* Register(CLI::App& app) = 0;

    /// Runs the command with the options parsed. Throws on failure, with a message that
    /// names the file; returns false for a failure it has described on the output itself
    /// (info on a malformed map).
    virtual bool Run(const TCommandOutput& output) = 0;
};

/// The commands of quarnc, each in its own file.
std::unique_ptr<TCommand> MakeCompileCommand();
std::unique_ptr<TCommand> MakeInfoCommand();
std::unique_ptr<TCommand> MakeExportCommand();
/// quarnc render: its options are parsed here, and the program quarnc-render, which
/// links Qt, is run with `commandLine` (quarnc's own) to draw, so that quarnc itself
/// starts without Qt's libraries. Where quarnc is built without Qt, a command that says
/// that it is not built in.
std::unique_ptr<TCommand> MakeRenderCommand(std::span<char* const> commandLine);

/// Parses `argc` and `argv` with `commands` as the subcommands of the program, runs the
/// one named and returns the exit code: 0 done, 1 failed (the failure written to
/// standard error as "quarnc: " and its message), 2 a command line that does not parse.
int RunCommandLine(int argc, char** argv, std::span<const std::unique_ptr<TCommand>> commands);

} // namespace quarn
