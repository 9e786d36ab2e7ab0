// Audio and video previews through an outside media player (mpv unless the settings name
// another), started without a shell and registered so that the program stops its own players,
// and only those.
//
// Whether playback began is read from the player's output: mpv is told to print a status line
// of its position in percent and nothing else, and the first "%" it prints counts as the start.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"

namespace torvane::preview {

inline constexpr const char* kDefaultPlayer = "mpv";

// The hidden file an audio or video preview plays, in the scan-log root.
std::filesystem::path MediaPreviewFile(const std::filesystem::path& scanLogRoot);

struct PlayerLaunch {
    // A program name looked up in PATH, or a path.
    std::string program = kDefaultPlayer;
    // Further arguments from the settings, given before the file.
    std::vector<std::string> extraArguments;
    std::filesystem::path file;
    // Audio plays without a window.
    bool audio = false;
    // A video drawn into this native window (an X11 window id); its own window without one.
    std::optional<uint64_t> windowId;
};

// The player's argument list, the program first. mpv gets its status line, its window and the
// file after "--"; another player gets the extra arguments and the file only.
std::vector<std::string> PlayerArguments(const PlayerLaunch& launch);

// One player started and its output watched on a thread of its own until the player ends.
class PlayerWatch {
  public:
    // Called once on the watch's thread: true when the player reported playback, false when it
    // ended or the time limit passed without.
    using Verdict = std::function<void(bool started)>;

    PlayerWatch() = default;
    // Stops watching; the player is left running (StopPlayerProcesses ends it).
    ~PlayerWatch();
    PlayerWatch(const PlayerWatch&) = delete;
    PlayerWatch& operator=(const PlayerWatch&) = delete;

    // Starts the player with standard input from /dev/null and its output into a pipe, in a
    // process group of its own, and registers it (RegisterPlayerProcess). The error of the start
    // when it failed (no verdict comes then).
    ErrorCode Start(const PlayerLaunch& launch, std::chrono::milliseconds limit, Verdict verdict);
    pid_t Pid() const { return pid_; }

  private:
    void Watch(int fd, std::chrono::milliseconds limit, Verdict verdict);

    pid_t pid_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace torvane::preview
