#include "cli/resume_question.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "cli/interrupt.h"

namespace torvane::cli {
namespace {

constexpr int kPollIntervalMs = 100;
// A longer line is not a yes or a no; its rest is read and dropped.
constexpr size_t kMaxAnswerLength = 64;

enum class LineRead { kLine, kEnd, kInterrupted };

// One line of standard input, read a byte at a time so that nothing after it is consumed. The
// signal handlers restart interrupted reads, so the wait polls and looks at the interrupt flag.
LineRead ReadAnswerLine(std::string* line) {
    line->clear();
    for (;;) {
        if (Interrupted())
            return LineRead::kInterrupted;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, kPollIntervalMs);
        if (ready < 0 && errno != EINTR)
            return LineRead::kEnd;
        if (ready <= 0)
            continue;
        char byte = 0;
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return line->empty() ? LineRead::kEnd : LineRead::kLine;
        if (byte == '\n')
            return LineRead::kLine;
        if (line->size() < kMaxAnswerLength)
            line->push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(byte))));
    }
}

}  // namespace

bool CanAskOnTerminal() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
}

Answer AskYesNo(const std::string& question) {
    std::string line;
    for (;;) {
        std::fprintf(stderr, "%s [Y/n] ", question.c_str());
        std::fflush(stderr);
        const LineRead read = ReadAnswerLine(&line);
        if (read == LineRead::kInterrupted) {
            std::fputc('\n', stderr);
            return Answer::kInterrupted;
        }
        if (read == LineRead::kEnd) {
            std::fputc('\n', stderr);
            return Answer::kYes;
        }
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        if (line.empty() || line == "y" || line == "yes")
            return Answer::kYes;
        if (line == "n" || line == "no")
            return Answer::kNo;
    }
}

}  // namespace torvane::cli
