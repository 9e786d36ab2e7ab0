// Ctrl-C, SIGTERM and SIGPIPE: the handler only records the signal; the engine callbacks look at it
// and return RESULT_CANCELLED, so every cancel takes the engines' own way out.
#pragma once

namespace torvane::cli {

// Installs the handlers for SIGINT, SIGTERM and SIGPIPE (restarting interrupted system calls, so a
// write to a full pipe finishes before the cancel is seen).
void InstallInterruptHandlers();

// True once one of those signals arrived.
bool Interrupted();

// The exit status of an interrupted run: 128 + the signal number (130 for SIGINT, 143 for
// SIGTERM, 141 for SIGPIPE).
int InterruptedExitStatus();

}  // namespace torvane::cli
