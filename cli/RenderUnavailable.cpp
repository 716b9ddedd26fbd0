// quarnc render where quarnc is built without Qt: the command is there, so that its name
// is known, and says why it cannot draw.
#include "Command.h"

#include "store/Errors.h"

#include <CLI/CLI.hpp>

namespace quarn {

namespace {

class TRenderUnavailable final : public TCommand {
  public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* command =
            app.add_subcommand("render", "Not built in: quarnc was built without Qt");
        command->allow_extras();
        return command;
    }

    bool Run(const TCommandOutput&) override {
        throw TQuarnError("render is not built in: quarnc was built without Qt");
    }
};

} // namespace

std::unique_ptr<TCommand> MakeRenderCommand(std::span<char* const>) {
    return std::make_unique<TRenderUnavailable>();
}

} // namespace quarn
