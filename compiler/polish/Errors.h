#pragma once
// The failures of the Polish-format reader's text: a number that does not convert, a
// section that its chunk ends in.
#include "store/Errors.h"

#include <cstdint>
#include <string>

namespace quarn {

/// Reading a line at or past the end of a chunk's lines: a section whose "[END]" is
/// missing. The driver turns it into a TMapFileError naming the file and the line.
class TLineIndexError : public TQuarnError {
  public:
    explicit TLineIndexError(int64_t index)
        : TQuarnError("line index " + std::to_string(index) + " is beyond the end of the lines"),
          fIndex(index) {}
    int64_t Index() const { return fIndex; }

  private:
    int64_t fIndex;
};

/// A number text that does not convert. The message names the failing piece, upper-cased:
/// "'%s' is not a valid integer value".
class TConvertError : public TQuarnError {
  public:
    using TQuarnError::TQuarnError;
};

} // namespace quarn
