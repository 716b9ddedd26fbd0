#pragma once
// The progress of long work on one input, by its bytes, for a front end that shows how
// far a file has got and how long is left.
#include <cstdint>
#include <functional>

namespace quarn {

/// How far the work on one input has got: `Done` of its `Total` bytes in pass `Pass` of
/// `Passes` (a file read more than once goes through its bytes once a pass). `Total` is
/// 0 where the size is not known (a pipe). `Done` never goes back within a pass.
struct TByteProgress {
    uint64_t Done = 0;
    uint64_t Total = 0;
    int32_t Pass = 1;
    int32_t Passes = 1;
};

/// Shows a TByteProgress. Called often (up to a few hundred times a second): a front end
/// draws only what changed, and only so often.
using TShowBytes = std::function<void(const TByteProgress& progress)>;

} // namespace quarn
