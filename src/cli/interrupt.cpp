#include "cli/interrupt.h"

#include <csignal>

namespace torvane::cli {
namespace {

volatile std::sig_atomic_t gSignal = 0;

void RecordSignal(int signal) {
    gSignal = signal;
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that went away (`torvane-cli list ... | head`) ends the command the same way,
    // so that it still deletes its scan log and any partial file.
    sigaction(SIGPIPE, &action, nullptr);
}

bool Interrupted() {
    return gSignal != 0;
}

int InterruptedExitStatus() {
    return 128 + (gSignal != 0 ? static_cast<int>(gSignal) : SIGINT);
}

}  // namespace torvane::cli
