// How a step of a command ended, and the messages every command prints the same way.
#pragma once

#include <string>

namespace torvane::cli {

enum class Outcome { kDone, kFailed, kInterrupted };

// "torvane-cli: <message>" on standard error.
void PrintError(const std::string& message);

// 0, 1, or 130/143 after Ctrl-C or SIGTERM.
int ExitStatusOf(Outcome outcome);

}  // namespace torvane::cli
