// The media players this program started, kept by process id so that the program stops its own
// players at exit and never a process of the same name that someone else started.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace torvane {

// Remembers a player process this program has just started (a direct child).
void RegisterPlayerProcess(pid_t pid);
// Forgets a player that has ended and been waited for (its id may now be reused).
void UnregisterPlayerProcess(pid_t pid);
// Asks every registered player to end (SIGTERM), waits up to `grace` for each, ends those still
// running with SIGKILL, reaps them and empties the registry. Safe to call more than once.
void StopPlayerProcesses(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

}  // namespace torvane
