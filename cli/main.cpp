// quarnc: the command-line front end of the map compiler. Each command adds its own
// options (Command.h); this lists the commands of quarnc.
#include "Command.h"

#include <memory>

int main(int argc, char** argv) {
    const std::unique_ptr<quarn::TCommand> commands[] = {
        quarn::MakeCompileCommand(),
        quarn::MakeInfoCommand(),
        quarn::MakeExportCommand(),
        quarn::MakeRenderCommand({argv, size_t(argc)}),
    };
    return quarn::RunCommandLine(argc, argv, commands);
}
