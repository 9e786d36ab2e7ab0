#include "preview/media_player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/preview_output.h"
#include "platform/player_processes.h"

extern char** environ;

namespace torvane::preview {
namespace {

bool IsMpv(const std::string& program) {
    return std::filesystem::path(program).filename() == kDefaultPlayer;
}

// Closes a descriptor once, whichever way the scope is left.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

std::filesystem::path MediaPreviewFile(const std::filesystem::path& scanLogRoot) {
    return scanLogRoot / kPreviewMediaFile;
}

std::vector<std::string> PlayerArguments(const PlayerLaunch& launch) {
    std::vector<std::string> arguments{launch.program};
    if (IsMpv(launch.program)) {
        // Only the status line, and in it only the position in percent: the "%" then means
        // playback began, never a message that happens to hold one.
        arguments.emplace_back("--msg-level=all=no,statusline=status");
        arguments.emplace_back("--term-status-msg=${percent-pos}%");
        arguments.emplace_back("--no-input-terminal");
        if (launch.audio) {
            arguments.emplace_back("--no-video");
            arguments.emplace_back("--force-window=no");
        } else if (launch.windowId.has_value()) {
            arguments.push_back("--wid=" + std::to_string(*launch.windowId));
        }
    }
    arguments.insert(arguments.end(), launch.extraArguments.begin(), launch.extraArguments.end());
    if (IsMpv(launch.program))
        arguments.emplace_back("--");
    arguments.push_back(launch.file.string());
    return arguments;
}

PlayerWatch::~PlayerWatch() {
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
}

ErrorCode PlayerWatch::Start(const PlayerLaunch& launch, std::chrono::milliseconds limit,
                             Verdict verdict) {
    if (thread_.joinable())
        return err::kInvalidParameter;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return SetLastErrorFromErrno(errno);
    Descriptor readEnd{ends[0]};
    Descriptor writeEnd{ends[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments = PlayerArguments(launch);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawnp(&pid, launch.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return SetLastErrorFromErrno(spawned);
    RegisterPlayerProcess(pid);
    pid_ = pid;
    ::close(writeEnd.fd);
    writeEnd.fd = -1;
    const int fd = readEnd.fd;
    readEnd.fd = -1;
    thread_ =
        std::thread([this, fd, limit, verdict = std::move(verdict)] { Watch(fd, limit, verdict); });
    return err::kSuccess;
}

void PlayerWatch::Watch(int fd, std::chrono::milliseconds limit, Verdict verdict) {
    const Descriptor pipe{fd};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool decided = false;
    const auto decide = [&](bool started) {
        if (!decided) {
            decided = true;
            verdict(started);
        }
    };
    char chunk[4096];
    // The output is read to its end even after the verdict: a player writing into a pipe
    // nobody reads would stall.
    while (!stop_.load()) {
        if (!decided && std::chrono::steady_clock::now() >= deadline)
            decide(false);
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;  // the player ended (or closed its output)
        if (std::find(chunk, chunk + count, '%') != chunk + count)
            decide(true);
    }
    if (!stop_.load())
        decide(false);
}

}  // namespace torvane::preview
