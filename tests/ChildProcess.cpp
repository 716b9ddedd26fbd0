/*
 * Runs a check in a forked process whose answer returns through a pipe; limits and user changes
 * are made in that child before the check, so the test process keeps its own.
 */
#include "ChildProcess.h"

#include <csignal>
#include <exception>
#include <sys/wait.h>
#include <unistd.h>

namespace quarn::test {

std::string RunInChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string answer;
        try {
            answer = body();
        } catch (const std::exception& e) {
            answer = std::string("unexpected exception: ") + e.what();
        }
        (void)!::write(pipeFds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char block[512];
    ssize_t got;
    // The pipe is read to its end before waitpid, since a child whose answer is larger than the
    // pipe holds would block in write and not exit. The end comes only because the write end was
    // closed here too.
    while ((got = ::read(pipeFds[0], block, sizeof block)) > 0)
        answer.append(block, size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        answer += " (child died)";
    return answer;
}

std::string RunWithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body) {
    return RunInChild([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            return "setrlimit failed";
        return body();
    });
}

std::string RunUnprivileged(const std::function<std::string()>& body) {
    return RunInChild([&]() -> std::string {
        // The group goes first: after setuid the process may no longer change it. Without root the
        // body runs as is.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return "cannot leave root";
        return body();
    });
}

} // namespace quarn::test
