/*
 * Serialises commands that share a scan-log root. Acquire opens the lock file and retries until it
 * holds the lock; the destructor closes the descriptor, which releases it, so the object must
 * outlive the work it protects. The file itself stays behind.
 */
#include "cli/log_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/interrupt.h"

namespace torvane::cli {

ScanLogLock::~ScanLogLock() {
    if (fd_ >= 0)
        close(fd_);
}

bool ScanLogLock::Acquire(const std::filesystem::path& root, std::string* error) {
    const std::filesystem::path path = root / ".torvane-cli.lock";
    // O_CLOEXEC keeps an executed program from inheriting the lock; O_NOFOLLOW refuses a symbolic
    // link at this name.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        *error = "cannot open the lock file " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    bool announced = false;
    // Polled rather than blocking, so that Ctrl-C still ends a wait (the handlers restart
    // system calls).
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another holder, so the loop goes on.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *error = "cannot lock " + path.string() + ": " + std::strerror(errno);
            return false;
        }
        if (Interrupted()) {
            *error = "interrupted while waiting for another torvane-cli";
            return false;
        }
        if (!announced) {
            std::fprintf(stderr, "torvane-cli: waiting for another torvane-cli to finish...\n");
            announced = true;
        }
        usleep(100 * 1000);
    }
    return true;
}

}  // namespace torvane::cli
