/*
 * Resets lists, counts and grids together, since the grids must hold exactly the points counted.
 */
#include "FileCompileState.h"

namespace quarn {

void TFileCompileState::StartFile() {
    Bounds = EmptyBounds;
    HeadCount = 0;
    KeptCount = 0;
    HeadPoints.assign(PointListBlock, TMapPoint{});
    KeptPoints.assign(PointListBlock, TMapPoint{});
    HeadGrid.Clear();
    KeptGrid.Clear();
    Stats = {};
}

} // namespace quarn
