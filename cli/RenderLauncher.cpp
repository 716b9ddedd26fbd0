// quarnc render in quarnc: the options are parsed here like any command's, and the picture
// is drawn by quarnc-render, which links Qt. quarnc thus starts without Qt's libraries,
// whose loading took four fifths of its start-up (about 24 of 30 ms) for every command.
#include "RenderCommand.h"

#include "store/Errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quarn {

namespace {

constexpr std::string_view HelperName = "quarnc-render";

// quarnc-render beside quarnc (the build tree), or where the package installs it:
// /usr/libexec/quarn beside /usr/bin.
std::filesystem::path FindHelper() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw TQuarnError("render cannot find " + std::string(HelperName) +
                          ": where quarnc lies is unknown (" + error.message() + ")");
    const std::filesystem::path beside = self.parent_path() / HelperName;
    const std::filesystem::path installed =
        self.parent_path() / ".." / "libexec" / "quarn" / HelperName;
    for (const std::filesystem::path& path : {beside, installed})
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    throw TQuarnError("render needs " + std::string(HelperName) + ", which is neither " +
                      beside.string() + " nor " + installed.lexically_normal().string());
}

class TRenderLauncher final : public TRenderCommandLine {
  public:
    explicit TRenderLauncher(std::span<char* const> commandLine)
        : fCommandLine(commandLine.begin(), commandLine.end()) {
        fCommandLine.push_back(nullptr);
    }

    bool Run(const TCommandOutput& output) override {
        // The command line parsed here, so quarnc-render parses it alike and draws; it
        // writes and exits as quarnc would.
        const std::filesystem::path helper = FindHelper();
        output.Out.flush();
        output.Error.flush();
        ::execv(helper.c_str(), fCommandLine.data());
        throw TQuarnError("render cannot run " + helper.string() + ": " + std::strerror(errno));
    }

  private:
    std::vector<char*> fCommandLine;
};

} // namespace

std::unique_ptr<TCommand> MakeRenderCommand(std::span<char* const> commandLine) {
    return std::make_unique<TRenderLauncher>(commandLine);
}

} // namespace quarn
