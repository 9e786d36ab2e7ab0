#include "workflow/scan_log_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace torvane::workflow {

// The flock of one root and the sessions of this process that share it.
struct SharedScanLogRoot {
    // Taking and dropping the flock, and the count of holders.
    std::timed_mutex holding;
    int fd = -1;
    int holders = 0;
    // Registry work of the holders, one at a time.
    std::timed_mutex registry;
    uint64_t turns = 0;  // under `registry`
};

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Entries stay for the life of the process (a process uses a root or two), so that a root never
// has two entries and its sessions never exclude each other.
std::shared_ptr<SharedScanLogRoot> SharedRootOf(const std::filesystem::path& lockFile) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<SharedScanLogRoot>> roots;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::weakly_canonical(lockFile, ec);
    if (ec)
        key = std::filesystem::absolute(lockFile, ec).lexically_normal();
    const std::lock_guard lock(mutex);
    std::shared_ptr<SharedScanLogRoot>& shared = roots[key.string()];
    if (!shared)
        shared = std::make_shared<SharedScanLogRoot>();
    return shared;
}

// Locks `mutex`, polling `cancelled`: false when it said stop.
bool LockPolling(std::timed_mutex& mutex, const std::function<bool()>& cancelled) {
    while (!mutex.try_lock_for(kPollInterval)) {
        if (cancelled && cancelled())
            return false;
    }
    return true;
}

}  // namespace

LockStatus ScanLogLock::Acquire(const std::filesystem::path& root,
                                const std::function<bool()>& cancelled,
                                const std::function<void()>& waiting, ErrorCode* code) {
    Release();
    path_ = root / kScanLogLockName;
    *code = err::kSuccess;
    std::shared_ptr<SharedScanLogRoot> shared = SharedRootOf(path_);
    if (!LockPolling(shared->holding, cancelled))
        return LockStatus::kCancelled;
    const std::lock_guard holding(shared->holding, std::adopt_lock);
    if (shared->fd < 0) {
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
            usleep(std::chrono::duration_cast<std::chrono::microseconds>(kPollInterval).count());
        }
        shared->fd = fd;
    }
    shared->holders += 1;
    shared_ = std::move(shared);
    return LockStatus::kHeld;
}

void ScanLogLock::Release() {
    if (!shared_)
        return;
    {
        const std::lock_guard holding(shared_->holding);
        shared_->holders -= 1;
        if (shared_->holders == 0 && shared_->fd >= 0) {
            close(shared_->fd);  // closing the last descriptor of the open file drops its flock
            shared_->fd = -1;
        }
    }
    shared_.reset();
}

ScanLogLock::RegistryTurn ScanLogLock::TakeRegistryTurn(const std::function<bool()>& cancelled) {
    if (!shared_ || !LockPolling(shared_->registry, cancelled))
        return RegistryTurn(nullptr, false);
    return RegistryTurn(this, shared_->turns != lastTurn_);
}

ScanLogLock::RegistryTurn::RegistryTurn(RegistryTurn&& other) noexcept
    : lock_(other.lock_), othersWorked_(other.othersWorked_) {
    other.lock_ = nullptr;
}

ScanLogLock::RegistryTurn::~RegistryTurn() {
    if (lock_ == nullptr)
        return;
    SharedScanLogRoot& shared = *lock_->shared_;
    shared.turns += 1;
    lock_->lastTurn_ = shared.turns;
    shared.registry.unlock();
}

bool ScanLogLock::RegistryTurn::shared() const {
    if (lock_ == nullptr)
        return false;
    SharedScanLogRoot& root = *lock_->shared_;
    const std::lock_guard holding(root.holding);
    return root.holders > 1;
}

}  // namespace torvane::workflow
