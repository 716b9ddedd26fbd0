#pragma once
// The exceptions of the core, every one in this header. Which failure is which type:
//
// - std::system_error: the system refused a call on a file (open, read, write, resize,
//   link, rename). It carries the system's error and names the file, "cannot read
//   'town.mp': Is a directory"; store/FileIo.h raises it (ThrowFileError). A directory
//   given to be read is one: the system opens it but refuses to read it (EISDIR).
// - std::bad_alloc: memory ran out.
// - TQuarnError, or the narrow kind below that says more: the system did what was asked,
//   but what the program got is not what it needs. The content of a file (a malformed
//   compiled map, a section without "[END]", a number that does not convert), a file that
//   is no regular file where its size is needed (a FIFO given as a compiled map), a file
//   that changed while it was read, a code page that is not known. Its message is
//   complete and ready to show to a person. The one failure of the system that is a
//   TQuarnError is a temporary file that cannot be made: "Unable to create temporary
//   file: <reason>", in the window's own words.
// - std::logic_error (std::out_of_range, std::invalid_argument): a call that breaks the
//   contract of the function called, a fault of the program rather than of its input.
//
// Every kind of the core derives from TQuarnError, so a front end can catch one type for
// the failures of its input.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quarn {

/// Base of every failure of the input raised by the core libraries. Its message is
/// complete and ready to show to a person.
class TQuarnError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A compiled map (".lmp" data) that does not hold what the format promises.
class TFormatError : public TQuarnError {
  public:
    using TQuarnError::TQuarnError;
};

/// A Polish-format file that cannot be compiled as a whole, with the file and, where
/// there is one, the line: "town.mp:1200: section [POLYGON] has no [END] line".
class TMapFileError : public TQuarnError {
  public:
    using TQuarnError::TQuarnError;
};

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
