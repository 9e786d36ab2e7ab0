// The outside media player: its argument list, the start signal read from its output, and the
// registry that stops it, with the real mpv on the committed sample clips.
#include "preview/media_player.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/player_processes.h"

namespace torvane::preview {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kSamples = TORVANE_SAMPLE_DIR;

// The verdict of one watch, waited for from the test's thread.
class VerdictLatch {
  public:
    PlayerWatch::Verdict Callback() {
        return [this](bool started) {
            const std::lock_guard lock(mutex_);
            ++calls_;
            started_ = started;
            changed_.notify_all();
        };
    }
    std::optional<bool> Wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return started_.has_value(); });
        return started_;
    }
    int Calls() {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<bool> started_;
    int calls_ = 0;
};

bool Runs(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

PlayerLaunch Headless(fs::path file) {
    PlayerLaunch launch;
    launch.extraArguments = {"--vo=null", "--ao=null"};
    launch.file = std::move(file);
    return launch;
}

TEST(MediaPlayerTest, ArgumentsConfigureMpvAndPassTheFileAsOneArgument) {
    struct Case {
        const char* what;
        PlayerLaunch launch;
        std::vector<std::string> expected;
    };
    const std::string status = "--msg-level=all=no,statusline=status";
    const std::string percent = "--term-status-msg=${percent-pos}%";
    const Case cases[] = {
        {"audio",
         {"mpv", {}, "/data/.tmp.avi", true, std::nullopt},
         {"mpv", status, percent, "--no-input-terminal", "--no-video", "--force-window=no", "--",
          "/data/.tmp.avi"}},
        {"embedded video",
         {"/usr/bin/mpv", {"--vo=x11"}, "/d d/-x; rm y", false, 4242},
         {"/usr/bin/mpv", status, percent, "--no-input-terminal", "--wid=4242", "--vo=x11", "--",
          "/d d/-x; rm y"}},
        {"video in its own window",
         {"mpv", {}, "/data/.tmp.avi", false, std::nullopt},
         {"mpv", status, percent, "--no-input-terminal", "--", "/data/.tmp.avi"}},
        {"another player",
         {"vlc", {"--play-and-exit"}, "/data/.tmp.avi", true, 7},
         {"vlc", "--play-and-exit", "/data/.tmp.avi"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerArguments(c.launch), c.expected) << c.what;
    }
}

TEST(MediaPlayerTest, PlaybackIsSignalledByThePercentOfTheStatusLineAndTheRegistryStopsIt) {
    PlayerLaunch launch = Headless(kSamples / "clip.mp4");
    launch.extraArguments.push_back("--loop=inf");  // plays until it is stopped
    VerdictLatch latch;
    PlayerWatch watch;
    ASSERT_EQ(watch.Start(launch, 20s, latch.Callback()), 0);
    const pid_t pid = watch.Pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(latch.Wait(20s), std::optional<bool>(true));
    EXPECT_TRUE(Runs(pid));  // the watch leaves the player running

    StopPlayerProcesses(2000ms);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);  // stopped and reaped
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(latch.Calls(), 1);  // its end after the signal changes nothing
}

TEST(MediaPlayerTest, APlayerThatEndsOrStaysSilentGivesNoStart) {
    const fs::path folder =
        fs::temp_directory_path() / ("media_player_test." + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path noise = folder / ".tmp.avi";
    {
        std::FILE* file = std::fopen(noise.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        for (int i = 0; i < 5000; ++i)
            std::fputc((i * 7919) & 0xFF, file);
        std::fclose(file);
    }
    {
        // mpv cannot read the file and ends: the verdict comes at its end, long before the limit.
        VerdictLatch latch;
        PlayerWatch watch;
        ASSERT_EQ(watch.Start(Headless(noise), 60s, latch.Callback()), 0);
        EXPECT_EQ(latch.Wait(20s), std::optional<bool>(false));
    }
    {
        // A player that prints nothing and keeps running: the verdict comes at the limit.
        PlayerLaunch silent;
        silent.program = "sleep";
        silent.file = "30";
        VerdictLatch latch;
        PlayerWatch watch;
        ASSERT_EQ(watch.Start(silent, 300ms, latch.Callback()), 0);
        EXPECT_EQ(latch.Wait(10s), std::optional<bool>(false));
        EXPECT_TRUE(Runs(watch.Pid()));
        StopPlayerProcesses(2000ms);
    }
    {
        PlayerLaunch missing = Headless(noise);
        missing.program = "no-such-player-here";
        VerdictLatch latch;
        PlayerWatch watch;
        EXPECT_NE(watch.Start(missing, 1s, latch.Callback()), 0);
        EXPECT_EQ(watch.Pid(), 0);
        EXPECT_EQ(latch.Calls(), 0);
    }
    StopPlayerProcesses(2000ms);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace torvane::preview
