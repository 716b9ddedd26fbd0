// The compiled store: the file layer and the temporary-file stream under it, merging
// buffers and files into it, substituting and saving it, and its state after failures (a
// full disk is a file-size limit in a forked child, which needs no special rights).
#include "ChildProcess.h"
#include "TestFiles.h"

#include "store/CompiledStore.h"
#include "store/Errors.h"
#include "store/FileIo.h"
#include "store/MapWalker.h"
#include "store/MemoryStream.h"
#include "store/TemporaryFileStream.h"
#include "store/WriteBehind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace quarn;
using namespace quarn::test;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;

const TBytes EmptyMap = Hex("FF FF FF 7F 00 00 00 80 00 00 00 80 FF FF FF 7F");

void SetStore(TTemporaryFileStream& store, const TBytes& bytes) {
    store.SetSize(0);
    store.SetPosition(0);
    store.Write(bytes.data(), bytes.size());
}

void WriteBytes(const std::string& path, const TBytes& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

TBytes Header(const TMapBounds& bounds) {
    TBytes out(BoundsHeaderSize);
    EncodeBounds(bounds, out.data());
    return out;
}

TBytes Concat(std::initializer_list<TBytes> parts) {
    TBytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// `n` house-number records (16 bytes each) along a line from `start`, after the given bounds.
TBytes NumberRecords(int n, TMapPoint start) {
    TMemoryStream records;
    for (int i = 0; i < n; ++i) {
        const TMapPoint p{start.X + 100 * i, start.Y};
        const uint8_t label[] = {'1', uint8_t('0' + i % 10)};
        WriteRecord(records, {1, rkNumber, 2}, {&p, 1}, label);
    }
    return {records.Bytes().begin(), records.Bytes().end()};
}

TBytes Building(std::initializer_list<TMapPoint> points) {
    TMemoryStream records;
    const std::vector<TMapPoint> v(points);
    WriteRecord(records, {uint16_t(v.size()), rkBuilding, 0}, v);
    return {records.Bytes().begin(), records.Bytes().end()};
}

TMemoryStream Buffer(const TBytes& bytes) {
    TMemoryStream buffer;
    buffer.Write(bytes.data(), bytes.size());
    return buffer;
}

ino_t InodeOf(int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return st.st_ino;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Expects `op` to fail with "File too large"; returns a complaint otherwise.
std::string ExpectTooLarge(const std::function<void()>& op) {
    try {
        op();
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::file_too_large)
            return std::string("wrong error: ") + e.what();
        return {};
    } catch (const std::exception& e) {
        return std::string("wrong exception: ") + e.what();
    }
    return "no failure";
}

std::string FdTarget(int fd) {
    std::error_code error;
    const auto target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return error ? std::string() : target.string();
}

} // namespace

TEST(TemporaryFileStream, IsAPrivateUnnamedFileClosedWithTheStream) {
    TTempDir dir;
    const test::TScopedEnv tmpdir("TMPDIR", dir.Path().c_str());
    int fd;
    {
        TTemporaryFileStream stream;
        fd = stream.Descriptor();
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_nlink, 0u) << "the file must have no name while it is open";
        EXPECT_EQ(stream.Size(), 0u);
        EXPECT_EQ(stream.Position(), 0u);
        EXPECT_EQ(FdTarget(fd).rfind(dir.Path().string(), 0), 0u) << FdTarget(fd);
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
    EXPECT_EQ(FdTarget(fd).find(dir.Path().string()), std::string::npos) << "descriptor left open";
}

TEST(TemporaryFileStream, UnusableDirectoryIsReported) {
    const test::TScopedEnv tmpdir("TMPDIR", "/nonexistent-quarn-dir");
    try {
        TTemporaryFileStream stream;
        FAIL() << "created a temporary file in a missing directory";
    } catch (const TQuarnError& e) {
        const std::string expected = "Unable to create temporary file: No such file or directory";
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
}

TEST(TemporaryFileStream, ReadsWritesAndResizesPast4GiB) {
    TTemporaryFileStream stream;
    const uint64_t far = (uint64_t(5) << 30) + 3; // sparse: no disk space is used
    stream.SetPosition(far);
    stream.Write("abcd", 4);
    EXPECT_EQ(stream.Size(), far + 4);
    EXPECT_EQ(stream.Position(), far + 4);

    char got[8] = {};
    stream.SetPosition(far - 2);
    EXPECT_EQ(stream.Read(got, 8), 6u); // short only at the end
    EXPECT_EQ(std::string(got, 6), std::string("\0\0abcd", 6));
    EXPECT_THROW(stream.ReadExact(got, 1), TQuarnError);

    stream.SetSize(far + 1);
    EXPECT_EQ(stream.Size(), far + 1);
    EXPECT_EQ(stream.Position(), far + 1);
    EXPECT_EQ(stream.SeekEnd(), far + 1);
}

TEST(CompiledStore, StartsAsTheEmptyMap) {
    TTemporaryFileStream store;
    InitCompiledStore(store);
    EXPECT_EQ(StoreBytes(store), EmptyMap);
    EXPECT_EQ(StoreBounds(store), EmptyBounds);
}

TEST(CompiledStore, AppendsBuffersWithTheirBoundsMergedAndReleasesThem) {
    TTemporaryFileStream store;
    InitCompiledStore(store);

    // A buffer of just a header (a file without records) is never appended.
    TMemoryStream noRecords = Buffer(Header({5, 5, 5, 5}));
    AppendCompiledBuffer(noRecords, store);
    EXPECT_EQ(StoreBytes(store), EmptyMap);
    EXPECT_EQ(noRecords.Size(), 16u);

    const TBytes a = NumberRecords(2, {1000, -2000});
    TMemoryStream first = Buffer(Concat({Header({1000, -2000, 1100, -2000}), a}));
    AppendCompiledBuffer(first, store);
    EXPECT_EQ(StoreBytes(store), Concat({Header({1000, -2000, 1100, -2000}), a}));
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_EQ(first.Bytes().data(), nullptr) << "the buffer's memory must be given back";

    const TBytes b = Building({{-5, 7}, {20, 30}, {0, 0}});
    TMemoryStream second = Buffer(Concat({Header({-5, 30, 20, 0}), b}));
    AppendCompiledBuffer(second, store);
    EXPECT_EQ(StoreBytes(store), Concat({Header({-5, 30, 1100, -2000}), a, b}));
    EXPECT_EQ(store.Position(), store.Size());
}

TEST(CompiledStore, AppendsABufferInPiecesOrNotAtAll) {
    const TBytes before = Concat({Header({0, 0, 200, 0}), NumberRecords(2, {0, 0})});
    const TBytes a = NumberRecords(3, {1000, -2000});
    const TBytes b = Building({{-5, 7}, {20, 30}, {0, 0}});
    TTemporaryFileStream store;
    SetStore(store, before);

    {
        // Moved in pieces, finished: the same bytes as one append of everything.
        TStoreAppend append(store);
        TMemoryStream buffer = Buffer(Concat({TBytes(BoundsHeaderSize, 0), a}));
        append.TakeRecords(buffer);
        EXPECT_EQ(buffer.Size(), BoundsHeaderSize);
        EXPECT_EQ(buffer.Position(), BoundsHeaderSize);
        EXPECT_EQ(StoreBytes(store), Concat({before, a})) << "the header waits for Finish";
        buffer.Write(b.data(), b.size());
        buffer.SetPosition(0);
        const TBytes header = Header({-5, 30, 1000, -2000});
        buffer.Write(header.data(), header.size());
        append.Finish(buffer);
        EXPECT_EQ(append.Moved(), a.size() + b.size());
        EXPECT_EQ(buffer.Size(), 0u);
        EXPECT_EQ(StoreBytes(store), Concat({Header({-5, 30, 1000, -2000}),
                                             TBytes(before.begin() + 16, before.end()), a, b}));
    }
    const TBytes finished = StoreBytes(store);
    {
        // A file that fails after some of its records moved takes them out again.
        TStoreAppend append(store);
        TMemoryStream buffer = Buffer(Concat({TBytes(BoundsHeaderSize, 0), a}));
        append.TakeRecords(buffer);
        EXPECT_EQ(StoreBytes(store).size(), finished.size() + a.size());
    }
    EXPECT_EQ(StoreBytes(store), finished);
    {
        // Nothing written: neither the store nor the buffer changes.
        TStoreAppend append(store);
        TMemoryStream buffer = Buffer(Header({5, 5, 5, 5}));
        append.TakeRecords(buffer);
        append.Finish(buffer);
        EXPECT_EQ(buffer.Size(), BoundsHeaderSize);
    }
    EXPECT_EQ(StoreBytes(store), finished);
}

TEST(CompiledStore, AddsFilesAndReplacesWithThem) {
    TTempDir dir;
    TTemporaryFileStream store;
    InitCompiledStore(store);
    const TBytes a = NumberRecords(3, {0, 0});
    SetStore(store, Concat({Header({0, 0, 200, 0}), a}));

    const TBytes b = Building({{10, 10}, {400, 20}, {10, -30}});
    WriteBytes(dir.File("b.lmp"), Concat({Header({10, 20, 400, -30}), b}));
    EXPECT_EQ(AddCompiledFile(dir.File("b.lmp"), store), 16u + b.size());
    EXPECT_EQ(StoreBytes(store), Concat({Header({0, 20, 400, -30}), a, b}));

    // A file of just a header changes only the store's header.
    WriteBytes(dir.File("header.lmp"), Header({-7, 99, -7, 99}));
    EXPECT_EQ(AddCompiledFile(dir.File("header.lmp"), store), 16u);
    EXPECT_EQ(StoreBytes(store), Concat({Header({-7, 99, 400, -30}), a, b}));

    // Substituting a shorter file leaves exactly the file; saving then copies it.
    WriteBytes(dir.File("small.lmp"), Concat({Header({1, 1, 1, 1}), NumberRecords(1, {1, 1})}));
    ReplaceWithCompiledFile(dir.File("small.lmp"), store);
    EXPECT_EQ(StoreBytes(store), ReadBytes(dir.File("small.lmp")));
    SaveCompiledStore(store, dir.File("saved.lmp"));
    EXPECT_EQ(ReadBytes(dir.File("saved.lmp")), ReadBytes(dir.File("small.lmp")));
}

TEST(CompiledStore, RejectsMalformedFilesWithoutTouchingTheStore) {
    TTempDir dir;
    struct TCase {
        TBytes content;
        std::string message;
    } cases[] = {
        {Hex("FF FF FF 7F 00"), "shorter than the 16-byte bounds header (5 bytes) at offset 0"},
        {Concat({EmptyMap, Hex("01 00 07 00 00 00 00 00 00 00 00 00")}),
         "unknown record kind 7 at offset 16"},
        {Concat({EmptyMap, NumberRecords(1, {0, 0}), Hex("01 00 33")}),
         "record header cut off by the end of the data at offset 32"},
        {Concat({EmptyMap, Hex("03 00 13 00 00 00 00 00")}),
         "record of 28 bytes cut off by the end of the data (8 bytes left) at offset 16"},
    };
    TTemporaryFileStream store;
    InitCompiledStore(store);
    const TBytes before = Concat({Header({0, 0, 200, 0}), NumberRecords(3, {0, 0})});
    SetStore(store, before);
    for (const auto& c : cases) {
        const std::string path = dir.File("bad.lmp");
        WriteBytes(path, c.content);
        for (const bool replace : {false, true}) {
            try {
                replace ? ReplaceWithCompiledFile(path, store) : (void)AddCompiledFile(path, store);
                ADD_FAILURE() << "accepted: " << c.message;
            } catch (const TFormatError& e) {
                EXPECT_EQ(e.what(), path + ": not a well-formed compiled map: " + c.message);
            }
            EXPECT_EQ(StoreBytes(store), before) << c.message;
        }
    }
    // Files that cannot be read at all.
    EXPECT_THROW(AddCompiledFile(dir.File("missing.lmp"), store), std::system_error);
    EXPECT_THROW(ReplaceWithCompiledFile(dir.Path().string(), store), std::system_error);
    ASSERT_EQ(::mkfifo(dir.File("fifo.lmp").c_str(), 0600), 0);
    EXPECT_THROW(AddCompiledFile(dir.File("fifo.lmp"), store), TQuarnError) << "must not block";
    EXPECT_EQ(StoreBytes(store), before);
}

TEST(CompiledStore, SavesSafelyOverExistingFilesAndThroughLinks) {
    TTempDir dir;
    TTemporaryFileStream store;
    InitCompiledStore(store);
    const TBytes content = Concat({Header({0, 0, 200, 0}), NumberRecords(3, {0, 0})});
    SetStore(store, content);

    const std::string target = dir.File("out.lmp");
    WriteFile(target, "old content");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("out.lmp", dir.File("link.lmp").c_str()), 0);

    SaveCompiledStore(store, dir.File("link.lmp"));
    EXPECT_TRUE(fs::is_symlink(dir.File("link.lmp")));
    EXPECT_EQ(ReadBytes(target), content);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2)
        << "the file written beside the target must be gone";

    EXPECT_THROW(SaveCompiledStore(store, dir.File("none/out.lmp")), std::system_error);
}

// Outputs that are no regular file: a character device (made here, never a system path)
// and a FIFO take the map where they are and stay what they were; a link to a file not yet
// made leads to where it is made, and stays a link; a socket is refused before anything
// is made. Both ways to save: the store copied, and the store made beside the output.
TEST(CompiledStore, SavesIntoDevicesAndFifosInPlaceAndThroughDanglingLinks) {
    const TBytes content = Concat({Header({0, 0, 200, 0}), NumberRecords(3, {0, 0})});
    for (const bool copied : {true, false}) {
        SCOPED_TRACE(copied ? "copied" : "made beside");
        TTempDir dir;
        const auto save = [&](const std::string& target) {
            if (copied) {
                TTemporaryFileStream store;
                SetStore(store, content);
                SaveCompiledStore(store, target);
            } else {
                const auto store = CreateCompiledStoreFor(target);
                SetStore(*store, content);
                CommitCompiledStore(*store, target);
            }
        };

        const std::string null = dir.File("null");
        if (MakeNullDevice(null)) {
            save(null);
            EXPECT_TRUE(fs::is_character_file(null));
        }

        const std::string fifo = dir.File("fifo.lmp");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        TBytes read;
        std::thread reader([&] { read = ReadBytes(fifo); });
        save(fifo);
        reader.join();
        EXPECT_EQ(read, content);
        EXPECT_TRUE(fs::is_fifo(fifo));

        fs::create_directory(dir.File("sub"));
        ASSERT_EQ(::symlink("sub/made.lmp", dir.File("link.lmp").c_str()), 0);
        save(dir.File("link.lmp"));
        EXPECT_TRUE(fs::is_symlink(dir.File("link.lmp")));
        EXPECT_EQ(ReadBytes(dir.File("sub/made.lmp")), content);
        EXPECT_EQ(FilesIn(dir.File("sub")), std::vector<std::string>{"made.lmp"});

        const std::string socketPath = dir.File("socket.lmp");
        ASSERT_TRUE(MakeSocketFile(socketPath));
        const auto before = FilesIn(dir.Path());
        try {
            save(socketPath);
            ADD_FAILURE() << "wrote to a socket";
        } catch (const TQuarnError& e) {
            EXPECT_EQ(e.what(),
                      "cannot write '" + socketPath + "': it is a socket, not a file to write to");
        }
        EXPECT_TRUE(fs::is_socket(socketPath));
        EXPECT_EQ(FilesIn(dir.Path()), before);
    }
}

// Each operation runs out of space half-way through its copy; the store must be as it
// was, byte for byte, and the error must reach the caller.
TEST(CompiledStore, FullDiskLeavesTheStoreAsItWas) {
    TTempDir dir;
    const TBytes before = Concat({Header({0, 0, 200, 0}), NumberRecords(4, {0, 0})}); // 80 bytes
    const TBytes added = Concat({Header({-50, 90, 10, -9}), NumberRecords(20, {-50, 90})});
    WriteBytes(dir.File("add.lmp"), added);
    WriteBytes(dir.File("big.lmp"), Concat({added, NumberRecords(20, {0, 0})}));
    const rlim_t limit = before.size() + added.size() / 2;

    const std::string answer = RunWithFileSizeLimit(limit, [&]() -> std::string {
        std::string complaints;
        const auto check = [&](const char* what,
                               const std::function<void(TTemporaryFileStream&)>& op) {
            TTemporaryFileStream store;
            SetStore(store, before);
            store.SetPosition(7);
            if (auto c = ExpectTooLarge([&] { op(store); }); !c.empty())
                complaints += std::string(what) + ": " + c + "\n";
            if (StoreBytes(store) != before)
                complaints += std::string(what) + ": store changed\n";
            if (store.Position() != 7 && std::string(what) != "replace")
                complaints += std::string(what) + ": position moved\n";
        };
        check("append", [&](TTemporaryFileStream& store) {
            TMemoryStream buffer = Buffer(added);
            try {
                AppendCompiledBuffer(buffer, store);
            } catch (...) {
                if (TBytes(buffer.Bytes().begin(), buffer.Bytes().end()) != added)
                    complaints += "append: buffer changed\n";
                throw;
            }
        });
        // A compile whose records moved to the store in pieces until the disk was full.
        check("append in pieces", [&](TTemporaryFileStream& store) {
            TStoreAppend append(store);
            TMemoryStream buffer = Buffer(Concat({Header({0, 0, 0, 0}), NumberRecords(2, {0, 0})}));
            append.TakeRecords(buffer);
            for (int i = 0; i < 4; ++i) {
                const TBytes more = NumberRecords(10, {0, 0});
                buffer.Write(more.data(), more.size());
                append.TakeRecords(buffer);
            }
            append.Finish(buffer);
        });
        check("add",
              [&](TTemporaryFileStream& store) { AddCompiledFile(dir.File("add.lmp"), store); });
        // Substitution writes the whole file into a new temporary file first.
        check("replace", [&](TTemporaryFileStream& store) {
            ReplaceWithCompiledFile(dir.File("big.lmp"), store);
        });
        return complaints;
    });
    EXPECT_EQ(answer, "");
}

TEST(CompiledStore, FailedSaveKeepsTheTargetAndItsMode) {
    TTempDir dir;
    const std::string target = dir.File("out.lmp");
    WriteFile(target, "the earlier map");
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);

    TTemporaryFileStream store;
    InitCompiledStore(store);
    const TBytes records = NumberRecords(10, {0, 0});
    store.SeekEnd();
    store.Write(records.data(), records.size()); // 176 bytes, over the child's limit
    const std::string saved = RunWithFileSizeLimit(100, [&]() -> std::string {
        return ExpectTooLarge([&] { SaveCompiledStore(store, target); });
    });
    EXPECT_EQ(saved, "");
    EXPECT_EQ(ReadFile(target), "the earlier map");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0604));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// quarnc's store is made unnamed in the folder of the file it will be saved as, and at the
// end that very file gets the name: the saved file is the store's inode, nothing is copied.
TEST(CompiledStoreCommit, TheStoreBecomesTheOutput) {
    const TBytes content = Concat({Header({0, 0, 200, 0}), NumberRecords(3, {0, 0})});
    const struct {
        const char* target; // as the user names it
        const char* saved;  // the file that must hold the map
        const char* earlier;
        mode_t mode; // of the earlier file; a new file gets the umask's
    } cases[] = {
        {"out.lmp", "out.lmp", nullptr, 0},
        {"out.lmp", "out.lmp", "the earlier map", 0640},
        {"link.lmp", "sub/real.lmp", "the earlier map",
         0604}, // the link's folder is not the file's
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string target = dir.File(c.target);
        const std::string saved = dir.File(c.saved);
        fs::create_directory(dir.File("sub"));
        if (target != saved) {
            ASSERT_EQ(::symlink("sub/real.lmp", target.c_str()), 0);
        }
        if (c.earlier) {
            WriteFile(saved, c.earlier);
            ASSERT_EQ(::chmod(saved.c_str(), c.mode), 0);
        }
        auto expectedFiles = FilesIn(fs::path(saved).parent_path());
        if (!c.earlier)
            expectedFiles.push_back(fs::path(saved).filename());
        std::sort(expectedFiles.begin(), expectedFiles.end());

        const auto store = CreateCompiledStoreFor(target);
        EXPECT_EQ(fs::weakly_canonical(store->NameableIn()),
                  fs::weakly_canonical(fs::path(saved).parent_path()))
            << c.saved;
        EXPECT_EQ(StoreBytes(*store), EmptyMap);
        SetStore(*store, content);
        const ino_t inode = InodeOf(store->Descriptor());
        CommitCompiledStore(*store, target);

        struct stat st {};
        ASSERT_EQ(::stat(saved.c_str(), &st), 0) << c.saved;
        EXPECT_EQ(st.st_ino, inode) << c.saved << ": copied, not named";
        EXPECT_EQ(st.st_mode & 07777, c.mode ? c.mode : NewFileMode()) << c.saved;
        EXPECT_EQ(ReadBytes(saved), content) << c.saved;
        EXPECT_EQ(FilesIn(fs::path(saved).parent_path()), expectedFiles) << c.saved;
        if (target != saved) {
            EXPECT_TRUE(fs::is_symlink(target));
        }
    }
}

// Whatever fails, the folder of the output ends as it began: an earlier output whole, no
// file beside it.
TEST(CompiledStoreCommit, FailuresLeaveTheFolderAsItWas) {
    TTempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0); // for the unprivileged child
    const TBytes content = Concat({Header({0, 0, 900, 0}), NumberRecords(10, {0, 0})}); // 176 bytes
    const std::string output = dir.File("out.lmp");
    const std::string folder = dir.File("folder.lmp");
    const std::string readOnly = dir.File("ro");
    WriteFile(output, "the earlier map");
    fs::create_directory(folder);
    fs::create_directory(readOnly);
    WriteFile(readOnly + "/out.lmp", "the earlier map");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    fs::create_directory(dir.File("tmp"));
    ASSERT_EQ(::chmod(dir.File("tmp").c_str(), 0777), 0);
    const test::TScopedEnv tmpdir("TMPDIR", dir.File("tmp").c_str());
    const std::vector<std::string> files = {"folder.lmp", "out.lmp", "ro", "tmp"};

    // An output that is a directory: the store is made beside it, the rename fails, and
    // the store stays usable.
    {
        const auto store = CreateCompiledStoreFor(folder);
        EXPECT_FALSE(store->NameableIn().empty());
        SetStore(*store, content);
        try {
            CommitCompiledStore(*store, folder);
            ADD_FAILURE() << "replaced a directory";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.what(), "cannot replace '" + folder + "': Is a directory");
        }
        EXPECT_EQ(StoreBytes(*store), content);
        EXPECT_TRUE(fs::is_empty(folder));
    }
    // A missing folder cannot hold the store; the save at the end names the fault.
    {
        const std::string missing = dir.File("none/out.lmp");
        const auto store = CreateCompiledStoreFor(missing);
        EXPECT_TRUE(store->NameableIn().empty());
        try {
            CommitCompiledStore(*store, missing);
            ADD_FAILURE() << "saved into a missing folder";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.what(), "cannot create '" + missing + "': No such file or directory");
        }
    }
    // A read-only folder, for a user bound by its mode.
    std::string answer = RunUnprivileged([&]() -> std::string {
        const auto store = CreateCompiledStoreFor(readOnly + "/out.lmp");
        if (!store->NameableIn().empty())
            return "store made in a read-only folder";
        SetStore(*store, content);
        try {
            CommitCompiledStore(*store, readOnly + "/out.lmp");
        } catch (const std::system_error& e) {
            return e.code() == std::errc::permission_denied
                       ? ""
                       : std::string("wrong error: ") + e.what();
        }
        return "saved into a read-only folder";
    });
    EXPECT_EQ(answer, "");
    EXPECT_EQ(FilesIn(readOnly), std::vector<std::string>{"out.lmp"});
    EXPECT_EQ(ReadFile(readOnly + "/out.lmp"), "the earlier map");

    // A full disk while the store fills up beside the output, and while a store kept in
    // TMPDIR is copied into the output.
    TTemporaryFileStream kept;
    SetStore(kept, content);
    answer = RunWithFileSizeLimit(100, [&]() -> std::string {
        std::string complaints;
        const auto store = CreateCompiledStoreFor(output);
        if (store->NameableIn().empty())
            complaints += "store not made beside the output\n";
        TMemoryStream buffer = Buffer(content);
        if (auto c = ExpectTooLarge([&] { AppendCompiledBuffer(buffer, *store); }); !c.empty())
            complaints += "filling: " + c + "\n";
        if (auto c = ExpectTooLarge([&] { CommitCompiledStore(kept, output); }); !c.empty())
            complaints += "copying: " + c + "\n";
        return complaints;
    });
    EXPECT_EQ(answer, "");
    EXPECT_EQ(FilesIn(dir.Path()), files);
    EXPECT_EQ(ReadFile(output), "the earlier map");
    EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
}

// Copies run inside the kernel where it can; where it refuses (another file system, a
// pipe) the block loop must carry the same bytes, and a full disk must still fail as a
// write does, with the store restored.
TEST(TemporaryFileStream, CopiesAlsoWhereTheKernelWillNotCopy) {
    TTempDir dir;
    const test::TScopedEnv tmpdir("TMPDIR", dir.Path().c_str());
    const fs::path shm = "/dev/shm";
    struct stat here {
    }, there{};
    if (::stat(shm.c_str(), &there) != 0 || ::stat(dir.Path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string other =
        (shm / ("quarn-test-" + std::to_string(::getpid()) + ".lmp")).string();
    const struct TRemove {
        std::string path;
        ~TRemove() { std::remove(path.c_str()); }
    } removeOther{other};
    const TBytes map =
        Concat({Header({0, 0, 16000000, 0}), NumberRecords(160000, {0, 0})}); // 2.5 MB
    WriteBytes(other, map);

    TTemporaryFileStream store;
    InitCompiledStore(store);
    EXPECT_EQ(AddCompiledFile(other, store), map.size());
    EXPECT_EQ(StoreBytes(store), map);
    store.SetPosition(3);
    ReplaceWithCompiledFile(other, store);
    EXPECT_EQ(StoreBytes(store), map);

    // Into a pipe, from the middle of the store.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    store.CopyToFile(pipeFds[1], 16, 4000, std::string("pipe"));
    ::close(pipeFds[1]);
    TBytes piped(5000);
    EXPECT_EQ(::read(pipeFds[0], piped.data(), piped.size()), 4000);
    ::close(pipeFds[0]);
    piped.resize(4000);
    EXPECT_EQ(piped, TBytes(map.begin() + 16, map.begin() + 4016));

    // Into a file on the same file system, at and past its offset.
    const int fd = ::open(dir.File("part").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "ab", 2), 2);
    store.CopyToFile(fd, 100, map.size() - 100, std::string("part"));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), off_t(2 + map.size() - 100));
    ::close(fd);
    EXPECT_EQ(ReadBytes(dir.File("part")),
              Concat({Hex("61 62"), TBytes(map.begin() + 100, map.end())}));

    const std::string answer = RunWithFileSizeLimit(map.size() / 2, [&]() -> std::string {
        TTemporaryFileStream small;
        InitCompiledStore(small);
        small.SetPosition(7);
        std::string complaints = ExpectTooLarge([&] { AddCompiledFile(other, small); });
        if (StoreBytes(small) != EmptyMap || small.Position() != 7)
            complaints += " store changed";
        return complaints;
    });
    EXPECT_EQ(answer, "");
}

// The walker gives the same verdict and hands over the same records whatever the size of
// the pieces the data arrives in.
TEST(MapWalker, PiecesOfAnySizeWalkLikeTheWholeData) {
    const TBytes good = Concat({EmptyMap, NumberRecords(2, {0, 0}),
                                Building({{0, 0}, {1, 1}, {2, 0}}), Hex("00 00 01 00")});
    const std::vector<TBytes> maps = {
        good,
        Concat({good, Hex("01 00")}),
        Concat({good, Hex("01 00 09 00")}),
        Concat({good, Hex("01 00 33 02 00 00")}),
        Hex("FF FF FF"),
        EmptyMap,
    };
    using TSeen = std::vector<std::pair<uint64_t, TBytes>>;
    for (const auto& map : maps) {
        TSeen whole;
        const auto record = [](TSeen& seen) {
            return [&seen](const TRecordView& record) {
                seen.emplace_back(record.Offset(),
                                  TBytes(record.Body().begin(), record.Body().end()));
            };
        };
        const TMapWalk expected = WalkCompiledMap(map, record(whole));
        for (size_t piece = 1; piece <= map.size(); ++piece) {
            TSeen seen;
            TMapWalker walker(record(seen));
            for (size_t at = 0; at < map.size(); at += piece)
                walker.Feed(std::span(map).subspan(at, std::min(piece, map.size() - at)));
            const TMapWalk walk = walker.Finish();
            EXPECT_EQ(walk.WellFormed, expected.WellFormed);
            EXPECT_EQ(walk.FaultOffset, expected.FaultOffset);
            EXPECT_EQ(walk.FaultReason, expected.FaultReason);
            EXPECT_EQ(walk.RecordCount, expected.RecordCount);
            EXPECT_EQ(seen, whole) << "piece " << piece;
        }
    }
}

// The file layer goes on where a signal interrupted a call: pipes keep a read and a write
// waiting while another thread sends signals whose handler does not restart calls.
TEST(FileIo, InterruptedReadsAndWritesGoOn) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask); // no SA_RESTART: a waiting call fails with EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    TFileDescriptor in(ends[0]), out(ends[1]);
    const std::string name = "pipe";
    const auto interrupt = [waiting = ::pthread_self()] {
        for (int i = 0; i < 20; ++i) {
            ::pthread_kill(waiting, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    // A read that waits for data.
    {
        std::jthread writer([&] {
            interrupt();
            WriteAll(out.Get(), "x", 1, name);
        });
        char c = 0;
        EXPECT_NO_THROW(EXPECT_EQ(ReadSome(in.Get(), &c, 1, name), 1u));
        EXPECT_EQ(c, 'x');
    }

    // A write that waits for room: three times what the pipe holds.
    const std::string data(size_t(::fcntl(out.Get(), F_GETPIPE_SZ)) * 3, 'y');
    std::string received;
    std::thread reader([&] {
        interrupt();
        char block[4096];
        for (uint64_t got; received.size() < data.size() &&
                           (got = ReadSome(in.Get(), block, sizeof block, name)) > 0;)
            received.append(block, got);
    });
    EXPECT_NO_THROW(WriteAll(out.Get(), data.data(), data.size(), name));
    out.Reset(); // the reader stops at the end of what was written
    reader.join();
    EXPECT_EQ(received, data);
    ::sigaction(SIGUSR1, &previous, nullptr);
}

// A file that ends before the bytes a reader knows to be there is named with the offset
// where it ended.
TEST(FileIo, AShortFileSaysWhereItEnded) {
    TTempDir dir;
    const std::string path = dir.File("four.lmp");
    WriteFile(path, "1234");
    const TInputFile file(path);
    EXPECT_EQ(file.Size(), 4u);
    char bytes[8];
    EXPECT_EQ(ReadAt(file.Descriptor(), bytes, 8, 1, path), 3u);
    try {
        ReadExactlyAt(file.Descriptor(), bytes, 8, 1, path);
        ADD_FAILURE() << "no failure";
    } catch (const TQuarnError& e) {
        EXPECT_EQ(e.what(), "'" + path +
                                "' ended at offset 4, before its expected size: it changed while "
                                "it was read");
    }
}

// Writing behind the writer changes no byte of the file, whatever the sizes it is told
// (shrinking ones too, as after a rollback), and ends without waiting for more; told
// nothing, or given no file, it ends as well.
TEST(WriteBehind, LeavesTheFileAsWrittenAndEnds) {
    TTemporaryFileStream store;
    TBytes written;
    {
        TWriteBehind behind(store.Descriptor());
        for (int megabyte = 0; megabyte < 40; ++megabyte) {
            const TBytes block(size_t(1) << 20, uint8_t(megabyte * 7 + 1));
            store.Write(block.data(), block.size());
            written.insert(written.end(), block.begin(), block.end());
            behind.Grown(megabyte == 30 ? 1000 : store.Position());
        }
    }
    EXPECT_TRUE(StoreBytes(store) == written);
    { TWriteBehind idle(store.Descriptor()); }
    {
        TWriteBehind noFile(-1);
        noFile.Grown(uint64_t(1) << 30);
    }
}
