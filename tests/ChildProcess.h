#pragma once
// Checks run in a forked child, for what a test must not do to its own process: a full
// disk (a file-size limit, which needs no special rights) and a user without the rights of
// root. The child answers through a pipe: an empty answer means every check held.
#include <functional>
#include <string>
#include <sys/resource.h>

namespace quarn::test {

/// Runs `body` in a forked child and returns its answer; an exception out of `body` and a
/// child that dies are answers too.
std::string RunInChild(const std::function<std::string()>& body);

/// Runs `body` in a forked child whose files cannot grow beyond `limit` bytes; a write past
/// it fails with EFBIG ("File too large") instead of killing the child.
std::string RunWithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body);

/// Runs `body` in a forked child without the rights of root, so that file modes bind it.
std::string RunUnprivileged(const std::function<std::string()>& body);

} // namespace quarn::test
