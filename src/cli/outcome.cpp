/*
 * Maps how a command ended to its exit status and prints its errors.
 */
#include "cli/outcome.h"

#include <cstdio>

#include "cli/interrupt.h"

namespace torvane::cli {

void PrintError(const std::string& message) {
    // Puts buffered results out before the message.
    std::fflush(stdout);
    std::fprintf(stderr, "torvane-cli: %s\n", message.c_str());
}

int ExitStatusOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::kDone: return 0;
        case Outcome::kFailed: return 1;
        case Outcome::kInterrupted: return InterruptedExitStatus();
    }
    return 1;
}

}  // namespace torvane::cli
