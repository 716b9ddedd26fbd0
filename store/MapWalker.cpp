/*
 * Checks a compiled map as a resumable state machine and drives it over a file. Feed goes from the
 * bounds to record headers and bodies in turn, keeping phase, offset and missing byte count
 * between calls, and Finish turns an end in the middle of a part into a fault. Walk passes the
 * file through one walker block by block; WalkWellFormed and OpenCompiledMap turn a faulty outcome
 * into an exception.
 */
#include "MapWalker.h"

#include "Errors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace quarn {

TMapWalker::TMapWalker(TRecordVisitor visit) : fVisit(std::move(visit)) {}

// RecordCount stays as it is, so a faulty walk still tells how many whole records came before the
// fault.
void TMapWalker::Fault(uint64_t offset, std::string reason) {
    fWalk.WellFormed = false;
    fWalk.FaultOffset = offset;
    fWalk.FaultReason = std::move(reason);
    fPhase = TPhase::Fault;
}

bool TMapWalker::Feed(std::span<const uint8_t> bytes) {
    const uint8_t* in = bytes.data();
    uint64_t avail = bytes.size();
    while (avail > 0 && fPhase != TPhase::Fault) {
        switch (fPhase) {
        case TPhase::Bounds: {
            // Any 16 bytes are bounds: readers that need them read them themselves.
            const uint64_t take = std::min(avail, BoundsHeaderSize - fOffset);
            in += take, avail -= take, fOffset += take;
            if (fOffset == BoundsHeaderSize) {
                fPhase = TPhase::RecordHeader;
                fRecordStart = fOffset;
                fNeed = RecordHeaderSize;
            }
            break;
        }
        case TPhase::RecordHeader: {
            const uint64_t take = std::min(avail, fNeed);
            // fNeed counts down, so the difference is what earlier pieces already filled: with 3
            // bytes missing, the copy goes to RecordHeaderSize - 3.
            std::memcpy(fRecordBytes + (RecordHeaderSize - fNeed), in, take);
            in += take, avail -= take, fOffset += take, fNeed -= take;
            if (fNeed > 0)
                break;
            fRecord = DecodeRecordHeader(fRecordBytes);
            if (!IsKnownRecordKind(fRecord.Kind)) {
                Fault(fRecordStart, "unknown record kind " + std::to_string(fRecord.Kind));
                break;
            }
            fPhase = TPhase::Body;
            fNeed = RecordSize(fRecord) - RecordHeaderSize;
            fBody.clear();
            // Goes on even with no input left: a record without body bytes has to complete here,
            // or Finish would take it for one cut off.
            [[fallthrough]];
        }
        case TPhase::Body: {
            const uint64_t take = std::min(avail, fNeed);
            // Without a visitor the body is only counted off, not gathered.
            if (fVisit) {
                // A body that lies whole in this piece is handed over in place.
                if (fBody.empty() && take == fNeed)
                    fVisit(TRecordView(fRecordStart, fRecord, {in, take}));
                else
                    fBody.insert(fBody.end(), in, in + take);
            }
            in += take, avail -= take, fOffset += take, fNeed -= take;
            if (fNeed > 0)
                break;
            // fBody is still empty when the body was handed over in place, which keeps a record
            // from being visited twice.
            if (fVisit && !fBody.empty())
                fVisit(TRecordView(fRecordStart, fRecord, fBody));
            ++fWalk.RecordCount;
            fPhase = TPhase::RecordHeader;
            fRecordStart = fOffset;
            fNeed = RecordHeaderSize;
            break;
        }
        case TPhase::Fault:
            break;
        }
    }
    return fPhase != TPhase::Fault;
}

TMapWalk TMapWalker::Finish() {
    switch (fPhase) {
    case TPhase::Bounds:
        Fault(0, "shorter than the 16-byte bounds header (" + std::to_string(fOffset) + " bytes)");
        break;
    case TPhase::RecordHeader:
        // A full fNeed means that the data ended between two records, or right after the bounds: a
        // map of 16 bytes is well-formed and has no records.
        if (fNeed < RecordHeaderSize)
            Fault(fRecordStart, "record header cut off by the end of the data");
        break;
    case TPhase::Body:
        Fault(fRecordStart, "record of " + std::to_string(RecordSize(fRecord)) +
                                " bytes cut off by the end of the data (" +
                                std::to_string(fOffset - fRecordStart) + " bytes left)");
        break;
    case TPhase::Fault:
        break;
    }
    return fWalk;
}

namespace {

[[noreturn]] void RefuseMalformed(const TMapWalk& walk, const std::string& path) {
    throw TFormatError(path + ": not a well-formed compiled map: " + walk.FaultReason +
                       " at offset " + std::to_string(walk.FaultOffset));
}

} // namespace

TCompiledMapFile::TCompiledMapFile(const std::string& path) : fFile(path) {
    // A short file keeps EmptyBounds instead of failing in the read.
    if (!HasBounds())
        return;
    uint8_t header[BoundsHeaderSize];
    ReadExactlyAt(Descriptor(), header, BoundsHeaderSize, 0, Path());
    fBounds = DecodeBounds(header);
}

TMapWalk TCompiledMapFile::Walk(const TRecordVisitor& visit) const {
    constexpr uint64_t blockSize = 1 << 20;
    const uint64_t size = Size();
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(std::min(size, blockSize));
    TMapWalker walker(visit);
    for (uint64_t offset = 0; offset < size;) {
        const uint64_t want = std::min(size - offset, blockSize);
        ReadExactlyAt(Descriptor(), block.get(), want, offset, Path());
        offset += want;
        // After a fault the rest of the file is not read.
        if (!walker.Feed({block.get(), size_t(want)}))
            break;
    }
    return walker.Finish();
}

// The visitor has already seen the records before a fault by the time this throws.
uint64_t TCompiledMapFile::WalkWellFormed(const TRecordVisitor& visit) const {
    const TMapWalk walk = Walk(visit);
    if (!walk.WellFormed)
        RefuseMalformed(walk, Path());
    return walk.RecordCount;
}

// A file under 16 bytes never leaves the Bounds phase, so its walk is sure to give a reason.
TCompiledMapFile OpenCompiledMap(const std::string& path) {
    TCompiledMapFile file(path);
    // The walker words the fault of a short file as it words every other.
    if (!file.HasBounds())
        RefuseMalformed(file.Walk(), path);
    return file;
}

} // namespace quarn
