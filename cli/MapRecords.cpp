/*
 * Gets the bounds from a compiled map's header and turns a failed walk into an exception.
 * ReadMapBounds relies on ThrowIfMalformed for a file too short to hold a header.
 */
#include "MapRecords.h"

#include "store/Errors.h"
#include "store/InputFile.h"
#include "store/MapWalker.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace quarn {

TMapBounds ReadMapBounds(const TInputFile& file) {
    if (file.Size() < BoundsHeaderSize) {
        // The walker words the fault of a short file as it does for every other.
        ThrowIfMalformed(WalkCompiledFile(file.Descriptor(), file.Size(), file.Path()),
                         file.Path());
    }
    uint8_t header[BoundsHeaderSize];
    ssize_t got;
    do {
        // Reads at offset 0 without moving the descriptor's own position; a signal that interrupts
        // it only causes another try.
        got = ::pread(file.Descriptor(), header, BoundsHeaderSize, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot read '" + file.Path() + "'");
    // Refuses a partial read, 0 bytes included, so DecodeBounds never sees unfilled header bytes.
    if (got != ssize_t(BoundsHeaderSize))
        throw TQuarnError("'" + file.Path() + "' became shorter while it was read");
    return DecodeBounds(header);
}

void ThrowIfMalformed(const TMapWalk& walk, const std::string& path) {
    if (walk.WellFormed)
        return;
    throw TFormatError(path + ": not a well-formed compiled map: " + walk.FaultReason +
                       " at offset " + std::to_string(walk.FaultOffset));
}

} // namespace quarn
