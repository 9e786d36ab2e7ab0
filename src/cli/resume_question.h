// The question whether to continue an unfinished deep scan, asked on the terminal.
#pragma once

#include <string>

namespace torvane::cli {

enum class Answer { kYes, kNo, kInterrupted };

// True when a question can be asked: standard input and standard error are terminals.
bool CanAskOnTerminal();

// Writes `question` to standard error and reads one line from standard input. An empty line,
// "y" and "yes" are kYes (the question's default), "n" and "no" kNo (any case); anything else
// asks again. End of input is kYes; Ctrl-C or SIGTERM while waiting is kInterrupted.
Answer AskYesNo(const std::string& question);

}  // namespace torvane::cli
