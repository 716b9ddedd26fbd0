#pragma once
// The exceptions of the core. Every failure the core raises derives from TQuarnError, so a
// front end can catch one type; the narrow kinds let callers and tests tell them apart.
#include <stdexcept>
#include <string>

namespace quarn {

/// Base of every failure raised by the core libraries. Its message is complete and
/// ready to show to a person.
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
