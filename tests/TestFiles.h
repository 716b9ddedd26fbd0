#pragma once
// Small helpers for tests that need files: a private temporary directory, and writing
// and reading whole files.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn::test {

/// A fresh directory under the system's temporary directory, removed with everything
/// in it when the object goes.
class TTempDir {
  public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return fPath; }
    /// The path of `name` inside the directory.
    std::string File(const std::string& name) const { return (fPath / name).string(); }

  private:
    std::filesystem::path fPath;
};

/// Sets an environment variable (or, with nullptr, removes it) for the life of the object.
class TScopedEnv {
  public:
    TScopedEnv(const char* name, const char* value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

  private:
    const char* fName;
    std::optional<std::string> fOld;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);

/// Bytes written as hex pairs, blanks ignored: "FF FF 7F".
std::vector<uint8_t> Hex(const std::string& text);

/// Runs a shell command; returns its exit status and fills `out` with its standard output.
int RunCommand(const std::string& command, std::string& out);

/// Runs a shell command on a pseudo-terminal (script(1), from bsdutils): its standard
/// input, output and error are the terminal unless it sends them elsewhere, and `out` gets
/// what the terminal showed ("\r\n" for each "\n"). Returns the command's exit status.
int RunOnTerminal(const std::string& command, std::string& out);
/// Whether RunOnTerminal can have a pseudo-terminal here (a container may have none);
/// `why` says what failed when not.
bool TerminalAvailable(std::string& why);

#ifdef QUARN_EXAMPLES
/// The sample map of the README and the docs.
inline const std::string SampleMap = std::string(QUARN_EXAMPLES) + "/sample.mp";
#endif

/// Degrees in map units, nearest, by floating point: a figure independent of the
/// compiler's integer conversion, for checking what it wrote.
inline int32_t MapUnitsNear(double degrees) {
    return int32_t(std::lround(degrees * 460800));
}

#ifdef QUARNC_PATH
/// Runs quarnc with `args`; `out` gets its standard output and standard error.
inline int Quarnc(const std::string& args, std::string& out) {
    return RunCommand(std::string(QUARNC_PATH) + " " + args + " 2>&1", out);
}
/// Runs quarnc with `args`; `out` gets its standard output alone.
inline int QuarncStdout(const std::string& args, std::string& out) {
    return RunCommand(std::string(QUARNC_PATH) + " " + args + " 2>/dev/null", out);
}
#endif

/// The compiled map that holds `maps` one after the other: the union of their bounds,
/// then the records of each after its own header.
std::vector<uint8_t> MergedMaps(const std::vector<std::vector<uint8_t>>& maps);

} // namespace quarn::test
