// One torvane-cli at a time per scan-log root.
//
// A command deletes its own scan-log folder at the end and reuses folder numbers of the
// registry, so two processes working at once could remove each other's logs. Each command holds
// an exclusive flock on a lock file in the scan-log root while it runs.
#pragma once

#include <filesystem>
#include <string>

namespace torvane::cli {

class ScanLogLock {
  public:
    ScanLogLock() = default;
    ~ScanLogLock();
    ScanLogLock(const ScanLogLock&) = delete;
    ScanLogLock& operator=(const ScanLogLock&) = delete;

    // Takes the lock on <root>/.torvane-cli.lock, waiting while another process holds it (a line
    // on standard error says so). False with `error` set when the file cannot be used, or when
    // an interrupt arrives while waiting.
    bool Acquire(const std::filesystem::path& root, std::string* error);

  private:
    int fd_ = -1;
};

}  // namespace torvane::cli
