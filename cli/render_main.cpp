// quarnc-render: what draws for quarnc render. quarnc parses the command line, then runs
// this program with the same one, so that only this program loads Qt's libraries; it
// knows the render command alone.
#include "RenderCommand.h"

#include <memory>

int main(int argc, char** argv) {
    const std::unique_ptr<quarn::TCommand> commands[] = {quarn::MakeRenderDrawingCommand()};
    return quarn::RunCommandLine(argc, argv, commands);
}
