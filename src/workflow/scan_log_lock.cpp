#include "workflow/scan_log_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace torvane::workflow {
namespace {

constexpr useconds_t kPollIntervalUs = 100 * 1000;

}  // namespace

LockStatus ScanLogLock::Acquire(const std::filesystem::path& root,
                                const std::function<bool()>& cancelled,
                                const std::function<void()>& waiting, ErrorCode* code) {
    Release();
    path_ = root / kScanLogLockName;
    *code = err::kSuccess;
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *code = ErrorFromErrno(errno);
        return LockStatus::kCannotOpen;
    }
    bool announced = false;
    // Polled rather than blocking, so that a cancel still ends a wait (signal handlers that
    // restart system calls would keep a blocking flock waiting).
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *code = ErrorFromErrno(errno);
            close(fd);
            return LockStatus::kCannotLock;
        }
        if (cancelled && cancelled()) {
            close(fd);
            return LockStatus::kCancelled;
        }
        if (!announced && waiting)
            waiting();
        announced = true;
        usleep(kPollIntervalUs);
    }
    fd_ = fd;
    return LockStatus::kHeld;
}

void ScanLogLock::Release() {
    if (fd_ >= 0)
        close(fd_);  // closing the last descriptor of the open file drops its flock
    fd_ = -1;
}

}  // namespace torvane::workflow
