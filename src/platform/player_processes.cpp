#include "platform/player_processes.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace torvane {

namespace {

std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<pid_t>& Registry() {
    static std::vector<pid_t> pids;
    return pids;
}

// True once the child has ended and been reaped here, or is no child of ours any more (someone
// else waited for it). A child that is not yet reaped keeps its pid, so it cannot be reused.
bool ChildHasEnded(pid_t pid) {
    int status = 0;
    const pid_t result = ::waitpid(pid, &status, WNOHANG);
    return result == pid || (result < 0 && errno == ECHILD);
}

bool WaitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ChildHasEnded(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

void RegisterPlayerProcess(pid_t pid) {
    if (pid <= 0)
        return;
    std::lock_guard lock(RegistryMutex());
    auto& pids = Registry();
    if (std::find(pids.begin(), pids.end(), pid) == pids.end())
        pids.push_back(pid);
}

void UnregisterPlayerProcess(pid_t pid) {
    std::lock_guard lock(RegistryMutex());
    auto& pids = Registry();
    pids.erase(std::remove(pids.begin(), pids.end(), pid), pids.end());
}

void StopPlayerProcesses(std::chrono::milliseconds grace) {
    std::vector<pid_t> pids;
    {
        std::lock_guard lock(RegistryMutex());
        pids.swap(Registry());
    }
    for (const pid_t pid : pids) {
        // Only a child not yet reaped is signalled: its pid still belongs to it.
        if (!ChildHasEnded(pid))
            ::kill(pid, SIGTERM);
    }
    for (const pid_t pid : pids) {
        if (!WaitForEnd(pid, grace)) {
            ::kill(pid, SIGKILL);
            WaitForEnd(pid, grace);
        }
    }
}

}  // namespace torvane
