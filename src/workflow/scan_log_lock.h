// One session at a time per scan-log root, across processes and within one.
//
// A session deletes its own scan-log folder at the end and reuses folder numbers of the
// registry, so two sessions working at once (a window and a command line, two command lines)
// could remove each other's logs. Each session holds an exclusive flock on a lock file in the
// scan-log root while it runs. flock belongs to the open file, not the process, so two sessions
// of one process exclude each other as well.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/error.h"

namespace torvane::workflow {

// Kept from the first command-line tool, so that older and newer programs exclude each other.
inline constexpr std::string_view kScanLogLockName = ".torvane-cli.lock";

enum class LockStatus {
    kHeld,
    kCannotOpen,  // the lock file cannot be opened or created
    kCannotLock,  // flock failed for another reason than a holder
    kCancelled,   // the cancel check said stop while waiting
};

class ScanLogLock {
  public:
    ScanLogLock() = default;
    ~ScanLogLock() { Release(); }
    ScanLogLock(const ScanLogLock&) = delete;
    ScanLogLock& operator=(const ScanLogLock&) = delete;

    // Takes the lock on <root>/kScanLogLockName, waiting while another holds it: `waiting` is
    // called once when the wait begins, and `cancelled` is polled every 100 ms during it. On
    // kCannotOpen and kCannotLock, *code holds the system's error.
    LockStatus Acquire(const std::filesystem::path& root, const std::function<bool()>& cancelled,
                       const std::function<void()>& waiting, ErrorCode* code);
    void Release();

    bool held() const { return fd_ >= 0; }
    // The lock file of the last Acquire.
    const std::filesystem::path& path() const { return path_; }

  private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace torvane::workflow
