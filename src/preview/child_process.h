// Outside programs started without a shell: an argument vector, standard input from /dev/null,
// standard output (and, when asked, the error output) on a pipe the caller reads, default
// signal handling, a process group of their own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace torvane::preview {

// A file descriptor closed once, whichever way the scope is left.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    int Release();
    void Reset();

  private:
    int fd_ = -1;
};

struct ChildProcess {
    pid_t pid = -1;
    UniqueFd output;  // the read end of the child's standard output
};

// Starts argv[0] (looked up on PATH) with `argv`. The error output goes to the same pipe when
// `errorsToOutput`, else to /dev/null. 0, or the errno value of what failed.
int StartChildProcess(const std::vector<std::string>& argv, bool errorsToOutput,
                      ChildProcess* child);

}  // namespace torvane::preview
