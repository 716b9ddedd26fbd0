// libFuzzer target: the check of a compiled map, in every place the program makes it.
//
// The walker over the whole data and the walker fed in pieces of varying size give the
// same verdict and visit the same records. Adding or substituting the bytes as a compiled
// file succeeds exactly when they are well-formed, then changes the store as the format's
// merge rule says; otherwise it throws TFormatError and leaves the store byte for byte as
// it was. "quarnc info" agrees with the verdict.
#include "FuzzFile.h"
#include "cli/InfoCommand.h"
#include "store/CompiledStore.h"
#include "store/Errors.h"
#include "store/FileIo.h"
#include "store/MapWalker.h"
#include "store/TemporaryFileStream.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace quarn;

namespace {

struct TVisit {
    uint64_t Offset;
    TRecordHeader Header;
    std::vector<uint8_t> Body;
    bool operator==(const TVisit& o) const {
        return Offset == o.Offset && Header.Count == o.Header.Count &&
               Header.Kind == o.Header.Kind && Header.LabelLen == o.Header.LabelLen &&
               Body == o.Body;
    }
};

std::vector<uint8_t> ReadAll(const TTemporaryFileStream& store) {
    std::vector<uint8_t> bytes(store.Size());
    ReadExactlyAt(store.Descriptor(), bytes.data(), bytes.size(), 0,
                  TFileName::Described("the store"));
    return bytes;
}

// The store before each input: a header and one house number.
const std::vector<uint8_t> StoreBefore = {
    0xE8, 0x03, 0x00, 0x00, 0x30, 0xF8, 0xFF, 0xFF, 0xE8, 0x03, 0x00, 0x00, 0x30, 0xF8, 0xFF, 0xFF,
    0x01, 0x00, 0x33, 0x02, 0xE8, 0x03, 0x00, 0x00, 0x30, 0xF8, 0xFF, 0xFF, 0x31, 0x32, 0x00, 0x00};

void ResetStore(TTemporaryFileStream& store) {
    store.SetSize(0);
    store.SetPosition(0);
    store.Write(StoreBefore.data(), StoreBefore.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);

    std::vector<TVisit> whole, pieces;
    const auto keep = [](std::vector<TVisit>& visits) {
        return [&visits](const TRecordView& r) {
            visits.push_back({r.Offset(), r.Header(), {r.Body().begin(), r.Body().end()}});
        };
    };
    const TMapWalk walk = WalkCompiledMap(bytes, keep(whole));
    TMapWalker walker(keep(pieces));
    // Piece sizes from 1 to 37 bytes, cycling, so that records and headers are cut at
    // every place.
    for (size_t at = 0, step = 1; at < size; at += step, step = step % 37 + 1)
        walker.Feed(bytes.subspan(at, std::min(step, size - at)));
    const TMapWalk pieceWalk = walker.Finish();
    if (walk.WellFormed != pieceWalk.WellFormed || walk.FaultOffset != pieceWalk.FaultOffset ||
        walk.FaultReason != pieceWalk.FaultReason || walk.RecordCount != pieceWalk.RecordCount)
        fuzz::Fail("walking in pieces gives another verdict: '" + walk.FaultReason + "' against '" +
                   pieceWalk.FaultReason + "'");
    if (whole != pieces)
        fuzz::Fail("walking in pieces visits other records");
    if (walk.WellFormed && walk.RecordCount != whole.size())
        fuzz::Fail("record count differs from visits");

    static fuzz::TFuzzFile file;
    file.Set(data, size);
    static TTemporaryFileStream store;
    for (const bool replace : {false, true}) {
        ResetStore(store);
        try {
            if (replace) {
                ReplaceWithCompiledFile(file.Path(), store);
                if (ReadAll(store) != std::vector<uint8_t>(bytes.begin(), bytes.end()))
                    fuzz::Fail("substituted store is no copy of the file");
            } else {
                const uint64_t added = AddCompiledFile(file.Path(), store);
                std::vector<uint8_t> expected = StoreBefore;
                uint8_t header[BoundsHeaderSize];
                EncodeBounds(UnionBounds(DecodeBounds(data), DecodeBounds(StoreBefore.data())),
                             header);
                std::memcpy(expected.data(), header, BoundsHeaderSize);
                expected.insert(expected.end(), data + BoundsHeaderSize, data + size);
                if (added != size || ReadAll(store) != expected)
                    fuzz::Fail("added store is not the merge");
            }
            if (!walk.WellFormed)
                fuzz::Fail("a malformed map was taken: " + walk.FaultReason);
        } catch (const TFormatError& e) {
            if (walk.WellFormed)
                fuzz::Fail(std::string("a well-formed map was refused: ") + e.what());
            if (ReadAll(store) != StoreBefore)
                fuzz::Fail("a refused map changed the store");
        }
    }

    std::ostringstream info;
    try {
        if (RunInfo(file.Path(), info) != walk.WellFormed)
            fuzz::Fail("quarnc info disagrees:\n" + info.str());
    } catch (const TQuarnError& e) {
        // Refused for looking like another kind of file: never a map that walks.
        if (walk.WellFormed)
            fuzz::Fail(std::string("quarnc info refused a well-formed map: ") + e.what());
        if (!info.str().empty())
            fuzz::Fail("quarnc info wrote before refusing:\n" + info.str());
    }
    return 0;
}
