/*
 * Gives tests their files, environment, commands and expected bytes. The scoped objects make a
 * change in the constructor and undo it in the destructor; the rest are free functions that keep
 * nothing between calls. ReadBytes builds on ReadFile, and both terminal functions end in
 * RunCommand, so they share its handling of output and exit status.
 */
#include "TestFiles.h"

#include "store/MapFormat.h"
#include "store/TemporaryFileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace quarn::test {

bool MakeNullDevice(const std::string& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        return true;
    if (errno == EPERM)
        return false;
    throw std::system_error(errno, std::generic_category(), "mknod " + path);
}

bool MakeSocketFile(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too: copy writes no terminator, so the last byte must
    // stay the zero that the initializer put there.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    path.copy(address.sun_path, path.size());
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock < 0)
        return false;
    const bool bound =
        ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(sock);
    return bound;
}

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so afterwards it holds the real name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    fPath = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(fPath, ignored);
}

// Only the pointer to the name is kept, so the name must outlive the object. The old value is
// copied, because setenv may invalidate what getenv returned.
TScopedEnv::TScopedEnv(const char* name, const char* value) : fName(name) {
    if (const char* old = std::getenv(name))
        fOld = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

TScopedEnv::~TScopedEnv() {
    // A variable that was not set before is removed again, not left empty.
    if (fOld)
        ::setenv(fName, fOld->c_str(), 1);
    else
        ::unsetenv(fName);
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return {text.begin(), text.end()};
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

int OpenFilesIn(const std::filesystem::path& dir) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The added slash keeps "/tmp/ab/f" from counting for "/tmp/a". A file already unlinked
        // still counts, as its link text keeps the old path in front.
        if (!error && target.starts_with(dir.string() + "/"))
            ++count;
    }
    return count;
}

std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string pair;
    // Each word between blanks makes one byte, so pairs need a blank between them: "FF 7F" gives
    // 255 and 127.
    while (in >> pair)
        out.push_back(uint8_t(std::stoul(pair, nullptr, 16)));
    return out;
}

int RunCommand(const std::string& command, std::string& out) {
    out.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> block{};
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), pipe)) > 0)
        out.append(block.data(), got);
    const int status = ::pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1, as a failed popen does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunOnTerminal(const std::string& command, std::string& out) {
    std::string quoted; // the command as one word in single quotes
    // A single quote cannot stand inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes it'\''s.
    for (const char c : command)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // With -e, script returns the exit status of the command instead of its own.
    return RunCommand("script -qec '" + quoted + "' /dev/null </dev/null", out);
}

bool TerminalAvailable(std::string& why) {
    return RunCommand("script -qec true /dev/null </dev/null 2>&1", why) == 0;
}

std::vector<uint8_t> MergedMaps(const std::vector<std::vector<uint8_t>>& maps) {
    TMapBounds bounds = EmptyBounds;
    for (const std::vector<uint8_t>& map : maps)
        bounds = UnionBounds(bounds, DecodeBounds(map.data()));
    std::vector<uint8_t> out(BoundsHeaderSize);
    EncodeBounds(bounds, out.data());
    // Each map must hold at least BoundsHeaderSize bytes, as its records are taken from there on.
    // Without maps the result is the header of EmptyBounds alone.
    for (const std::vector<uint8_t>& map : maps)
        out.insert(out.end(), map.begin() + BoundsHeaderSize, map.end());
    return out;
}

std::vector<uint8_t> StoreBytes(const TTemporaryFileStream& store) {
    struct stat st {};
    EXPECT_EQ(::fstat(store.Descriptor(), &st), 0);
    std::vector<uint8_t> bytes(size_t(st.st_size));
    // A short read fails the test but does not stop it: the bytes not read are returned as zeros.
    EXPECT_EQ(::pread(store.Descriptor(), bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    return bytes;
}

} // namespace quarn::test
