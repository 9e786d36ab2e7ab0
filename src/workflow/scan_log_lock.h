// One process at a time per scan-log root; the sessions of that process share it.
//
// A session deletes its own scan-log folder at the end and reuses folder numbers of the
// registry, so two programs working at once (a window and a command line, two command lines)
// could remove each other's logs. The first session of a process over a root takes an exclusive
// flock on a lock file in the root; later sessions of the process over the same root (the same
// folder by its canonical path) share it, and the last one to release it drops the flock.
//
// Sessions sharing a root take turns at their registry work (RegistryTurn), so that each works
// on the registry file as the previous one left it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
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

struct SharedScanLogRoot;

class ScanLogLock {
  public:
    ScanLogLock() = default;
    ~ScanLogLock() { Release(); }
    ScanLogLock(const ScanLogLock&) = delete;
    ScanLogLock& operator=(const ScanLogLock&) = delete;

    // Takes the lock on <root>/kScanLogLockName (an existing folder), or shares it when another
    // session of this process holds it, waiting while another process holds it: `waiting` is
    // called once when the wait begins, and `cancelled` is polled every 100 ms during it. On
    // kCannotOpen and kCannotLock, *code holds the system's error.
    LockStatus Acquire(const std::filesystem::path& root, const std::function<bool()>& cancelled,
                       const std::function<void()>& waiting, ErrorCode* code);
    void Release();

    bool held() const { return shared_ != nullptr; }
    // The lock file of the last Acquire.
    const std::filesystem::path& path() const { return path_; }

    // One session's registry work while the lock is held: the other sessions of this process
    // over the root wait until it ends.
    class RegistryTurn {
      public:
        RegistryTurn(RegistryTurn&& other) noexcept;
        RegistryTurn& operator=(RegistryTurn&&) = delete;
        ~RegistryTurn();
        // False when the cancel check said stop while waiting for the turn.
        bool taken() const { return lock_ != nullptr; }
        // Another session may have changed the registry file since this one's last turn.
        bool othersWorkedSince() const { return othersWorked_; }
        // Other sessions of this process hold the lock now: what this turn changes must reach
        // the registry file before the turn ends.
        bool shared() const;

      private:
        friend class ScanLogLock;
        explicit RegistryTurn(ScanLogLock* lock, bool othersWorked)
            : lock_(lock), othersWorked_(othersWorked) {}
        ScanLogLock* lock_;
        bool othersWorked_;
    };
    // Waits for the turn, polling `cancelled` every 100 ms. Only while held().
    RegistryTurn TakeRegistryTurn(const std::function<bool()>& cancelled);

  private:
    std::shared_ptr<SharedScanLogRoot> shared_;
    std::filesystem::path path_;
    // The turn count of the root after this session's last turn.
    uint64_t lastTurn_ = 0;
};

}  // namespace torvane::workflow
