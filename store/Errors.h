#pragma once
// The base of the core's exceptions and the compiled format's own; the readers' narrow
// kinds are theirs (compiler/core/Errors.h, compiler/polish/Errors.h). Which failure is
// which type:
//
// - std::system_error: the system refused a call on a file (open, read, write, resize,
//   link, rename). It carries the system's error and names the file, "cannot read
//   'town.mp': Is a directory"; store/FileIo.h raises it (ThrowFileError). A directory
//   given to be read is one: the system opens it but refuses to read it (EISDIR).
// - std::bad_alloc: memory ran out.
// - TQuarnError, or a narrow kind that says more: the system did what was asked,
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
// Every kind of the core and the readers derives from TQuarnError, so a front end can
// catch one type for the failures of its input.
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

} // namespace quarn
