#include "preview/outside_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

extern char** environ;

namespace torvane::preview {

namespace {

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

class SpawnActions {
  public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_)
            posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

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
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return err::kInvalidParameter;
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);

    SpawnActions actions;
    if (!actions.ok() ||
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) ||
        posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO) ||
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0))
        return err::kInvalidParameter;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ) != 0)
        return err::kInvalidParameter;
    writeEnd.Reset();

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
