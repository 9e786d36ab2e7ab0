#include "preview/media_player.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/preview_output.h"
#include "platform/error.h"
#include "platform/player_processes.h"
#include "preview/child_process.h"

namespace torvane::preview {
namespace {

bool IsMpv(const std::string& program) {
    return std::filesystem::path(program).filename() == kDefaultPlayer;
}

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
    ChildProcess child;
    if (const int failed = StartChildProcess(PlayerArguments(launch), true, &child); failed != 0)
        return SetLastErrorFromErrno(failed);
    RegisterPlayerProcess(child.pid);
    pid_ = child.pid;
    const int fd = child.output.Release();
    thread_ =
        std::thread([this, fd, limit, verdict = std::move(verdict)] { Watch(fd, limit, verdict); });
    return err::kSuccess;
}

void PlayerWatch::Watch(int fd, std::chrono::milliseconds limit, Verdict verdict) {
    const UniqueFd pipe{fd};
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
