#pragma once
// The failure that either reader raises for an input that cannot be compiled as a whole.
#include "store/Errors.h"

namespace quarn {

/// A map file (Polish-format or OpenStreetMap) that cannot be compiled as a whole, with the
/// file and, where there is one, the line: "town.mp:1200: section [POLYGON] has no [END]
/// line", "monaco.osm.pbf: PBF error: ...".
class TMapFileError : public TQuarnError {
  public:
    using TQuarnError::TQuarnError;
};

} // namespace quarn
