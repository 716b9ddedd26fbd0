#pragma once
// Small helpers for tests that need files: a private temporary directory, writing and
// reading whole files, the files of a directory and those a process holds open, and the
// bytes of a compiled store. Built once into quarn_test_support, which every test links.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn {
class TTemporaryFileStream;
}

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

/// The names of the entries of `dir`, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& dir);
/// The descriptors of this process that lead to files in `dir`.
int OpenFilesIn(const std::filesystem::path& dir);

/// Makes a character device node at `path` that is a null device (as /dev/null), for
/// tests of outputs that are devices; false where the system refuses it for want of
/// rights (a user, a container without CAP_MKNOD). Throws std::system_error for any other
/// failure.
bool MakeNullDevice(const std::string& path);

/// Makes a socket file at `path` (bound, then closed: the file stays); false when the
/// system refuses.
bool MakeSocketFile(const std::string& path);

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

/// Two buildings far east of the sample map and of the small town (SmallTown.h), whose
/// records cannot be mistaken for theirs.
inline const std::string EastBuildings =
    "[POLYGON]\nType=0x13\nData0=(10.0,100.0),(10.001,100.0),(10.001,100.001)\n[END]\n"
    "[POLYGON]\nType=0x13\nData0=(10.01,100.01),(10.011,100.01),(10.011,100.011)\n[END]\n";
/// The two buildings and a house number, "7a", beside them.
inline const std::string EastMap =
    EastBuildings + "[POI]\nType=0x3300\nLabel=7a\nData0=(10.02,100.02)\n[END]\n";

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

/// The whole content of a compiled store's temporary file, read without moving its position.
std::vector<uint8_t> StoreBytes(const TTemporaryFileStream& store);

} // namespace quarn::test
