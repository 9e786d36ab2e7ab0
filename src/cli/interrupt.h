// Ctrl-C and SIGTERM: the handler only records the signal; the engine callbacks look at it and
// return RESULT_CANCELLED, so every cancel takes the engines' own way out.
#pragma once

namespace torvane::cli {

// Installs the handlers for SIGINT and SIGTERM (restarting interrupted system calls, so a write
// to a full pipe finishes before the cancel is seen).
void InstallInterruptHandlers();

// True once SIGINT or SIGTERM arrived.
bool Interrupted();

// The exit status of an interrupted run: 128 + the signal number (130 for SIGINT, 143 for
// SIGTERM).
int InterruptedExitStatus();

}  // namespace torvane::cli
