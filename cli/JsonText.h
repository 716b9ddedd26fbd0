#pragma once
// Text that goes into quarnc's JSON documents (the compile report, info --json).
#include <string>
#include <string_view>

namespace quarn {

/// `text` as well-formed UTF-8, which JSON strings must be. Report lines are, but paths and
/// failure messages are the system's bytes: a byte that begins no well-formed character
/// shows as U+FFFD, as the code pages show an undefined byte.
std::string ValidUtf8(std::string_view text);

} // namespace quarn
