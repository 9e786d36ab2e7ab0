#include "preview/outside_program.h"

#include "preview/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace torvane::preview {

namespace {

// Kills the child by its id unless it already ended, and reaps it.
int KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int ExitStatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ErrorCode RunOutsideProgram(const std::vector<std::string>& argv, const Deadline& deadline,
                            size_t maxBytes, OutsideProgramResult* result) {
    if (argv.empty())
        return err::kInvalidParameter;
    ChildProcess child;
    if (StartChildProcess(argv, false, &child) != 0)
        return err::kInvalidParameter;
    const pid_t pid = child.pid;
    UniqueFd& readEnd = child.output;

    OutsideProgramResult run;
    std::array<char, 4096> chunk{};
    // Each pass waits at most until the deadline; the loop ends at end of output, a read error,
    // the byte bound or the deadline.
    for (;;) {
        const auto left = deadline.Remaining().count();
        if (left <= 0) {
            KillAndReap(pid);
            return err::kTimeout;
        }
        pollfd waiting{readEnd.get(), POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = read(readEnd.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const size_t room = maxBytes - run.output.size();
        run.output.append(chunk.data(), std::min(room, static_cast<size_t>(got)));
        if (static_cast<size_t>(got) > room) {
            run.truncated = true;
            break;
        }
    }
    readEnd.Reset();

    // The output is closed: the program is ending, but it still gets until the deadline.
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            break;
        if (run.truncated || deadline.Passed()) {
            status = KillAndReap(pid);
            if (!run.truncated)
                return err::kTimeout;
            break;
        }
        usleep(2000);
    }
    run.exitStatus = ExitStatusOf(status);
    *result = std::move(run);
    return err::kSuccess;
}

}  // namespace torvane::preview
