#include "MapWalker.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace quarn {

TMapWalker::TMapWalker(TRecordVisitor visit) : fVisit(std::move(visit)) {}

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
            const uint64_t take = std::min(avail, BoundsHeaderSize - fOffset);
            std::memcpy(fHeader + fOffset, in, take);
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
            std::memcpy(fRecordBytes + (RecordHeaderSize - fNeed), in, take);
            in += take, avail -= take, fOffset += take, fNeed -= take;
            if (fNeed > 0) break;
            fRecord = {static_cast<uint16_t>(fRecordBytes[0] | fRecordBytes[1] << 8), fRecordBytes[2],
                       fRecordBytes[3]};
            if (!IsKnownRecordKind(fRecord.Kind)) {
                Fault(fRecordStart, "unknown record kind " + std::to_string(fRecord.Kind));
                break;
            }
            fPhase = TPhase::Body;
            fNeed = RecordSize(fRecord) - RecordHeaderSize;
            fBody.clear();
            [[fallthrough]];
        }
        case TPhase::Body: {
            const uint64_t take = std::min(avail, fNeed);
            if (fVisit) {
                // A body that lies whole in this piece is handed over in place.
                if (fBody.empty() && take == fNeed)
                    fVisit(fRecordStart, fRecord, {in, take});
                else
                    fBody.insert(fBody.end(), in, in + take);
            }
            in += take, avail -= take, fOffset += take, fNeed -= take;
            if (fNeed > 0) break;
            if (fVisit && !fBody.empty()) fVisit(fRecordStart, fRecord, fBody);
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
        if (fNeed < RecordHeaderSize) Fault(fRecordStart, "record header cut off by the end of the data");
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

TMapWalk WalkCompiledFile(int fd, uint64_t size, const std::string& name, TMapBounds* bounds,
                          const TRecordVisitor& visit) {
    constexpr uint64_t blockSize = 1 << 20;
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(std::min(size, blockSize) + 1);
    TMapWalker walker(visit);
    uint64_t offset = 0;
    while (offset < size) {
        const ssize_t got = ::pread(fd, block.get(), std::min(size - offset, blockSize), off_t(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "cannot read '" + name + "'");
        }
        if (got == 0)
            throw TQuarnError("'" + name + "' ended at offset " + std::to_string(offset) +
                              ", before its expected size: it changed while it was read");
        offset += uint64_t(got);
        if (!walker.Feed({block.get(), size_t(got)})) break;
    }
    if (bounds && size >= BoundsHeaderSize) *bounds = walker.Bounds();
    return walker.Finish();
}

} // namespace quarn
