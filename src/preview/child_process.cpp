#include "preview/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace torvane::preview {
namespace {

// The spawn's file actions and attributes, destroyed with the scope.
class SpawnSetup {
  public:
    SpawnSetup() {
        actionsMade_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributesMade_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        if (actionsMade_)
            posix_spawn_file_actions_destroy(&actions_);
        if (attributesMade_)
            posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    bool ok() const { return actionsMade_ && attributesMade_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actionsMade_ = false;
    bool attributesMade_ = false;
};

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::Reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int StartChildProcess(const std::vector<std::string>& argv, bool errorsToOutput,
                      ChildProcess* child) {
    if (argv.empty() || child == nullptr)
        return EINVAL;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    SpawnSetup setup;
    if (!setup.ok())
        return ENOMEM;
    posix_spawn_file_actions_t* actions = setup.actions();
    int failed =
        posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) ||
        posix_spawn_file_actions_adddup2(actions, writeEnd.get(), STDOUT_FILENO) ||
        (errorsToOutput
             ? posix_spawn_file_actions_adddup2(actions, writeEnd.get(), STDERR_FILENO)
             : posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0));
    // The child starts with no signal blocked and the usual reactions to the ones that end it,
    // whatever this program set up for itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_t* attributes = setup.attributes();
    failed = failed || posix_spawnattr_setsigmask(attributes, &none) ||
             posix_spawnattr_setsigdefault(attributes, &defaults) ||
             posix_spawnattr_setpgroup(attributes, 0) ||
             posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                      POSIX_SPAWN_SETSIGDEF);
    if (failed)
        return ENOMEM;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], actions, attributes, args.data(), environ);
    if (spawned != 0)
        return spawned;
    child->pid = pid;
    child->output = std::move(readEnd);
    return 0;
}

}  // namespace torvane::preview
