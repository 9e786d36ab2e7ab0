// The players the program started are stopped by pid at exit; other processes are never touched.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/player_processes.h"

extern char** environ;

namespace torvane {
namespace {

pid_t Spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// True while pid names a process that has not been reaped (a zombie counts as ended).
bool StillRuns(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

void Reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST(PlayerProcesses, RegisteredPlayersAreStoppedAndOthersAreLeftRunning) {
    const pid_t player = Spawn({"sleep", "60"});
    // A player that ignores SIGTERM is ended with SIGKILL once the grace time is over.
    const pid_t stubborn = Spawn({"sh", "-c", "trap '' TERM; exec sleep 60"});
    const pid_t stranger = Spawn({"sleep", "60"});
    RegisterPlayerProcess(player);
    RegisterPlayerProcess(stubborn);
    RegisterPlayerProcess(player);  // twice is once

    StopPlayerProcesses(std::chrono::milliseconds(300));
    // StopPlayerProcesses reaped both: they are no children of this process any more.
    int status = 0;
    EXPECT_EQ(::waitpid(player, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(::waitpid(stubborn, &status, WNOHANG), -1);
    EXPECT_TRUE(StillRuns(stranger));

    StopPlayerProcesses(std::chrono::milliseconds(300));  // the registry is empty now
    EXPECT_TRUE(StillRuns(stranger));
    Reap(stranger);
}

TEST(PlayerProcesses, AnUnregisteredPlayerIsNotStopped) {
    const pid_t player = Spawn({"sleep", "60"});
    RegisterPlayerProcess(player);
    UnregisterPlayerProcess(player);
    StopPlayerProcesses(std::chrono::milliseconds(300));
    EXPECT_TRUE(StillRuns(player));
    Reap(player);
}

}  // namespace
}  // namespace torvane
