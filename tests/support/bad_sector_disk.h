// A real block device with unreadable sectors, for tests of reading failing disks.
//
// The image is served through this project's small FUSE file system (bad_sector_fuse.cpp), which
// answers reads of the given byte ranges with EIO and logs every read, and a read-only loop
// device is attached over the served file with direct I/O (so that a failed part of a request
// fails the request instead of coming back as zeros). Needs root, /dev/fuse and losetup; the
// guard detaches the loop device and unmounts in every case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvane::testing {

struct ByteRange {
    uint64_t start = 0;
    uint64_t length = 0;
};

// One read the FUSE server answered.
struct ServedRead {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool failed = false;
};

// True when a BadSectorDisk can be made here; else `why` says what is missing.
bool CanMakeBadSectorDisks(std::string* why);

class BadSectorDisk {
  public:
    // Serves `image` from a mount below `workFolder`, failing reads that touch `bad`.
    // Each good read of 64 KiB or more takes `delayMs` longer.
    BadSectorDisk(const std::filesystem::path& image, const std::vector<ByteRange>& bad,
                  const std::filesystem::path& workFolder, unsigned delayMs = 0);
    ~BadSectorDisk();
    BadSectorDisk(const BadSectorDisk&) = delete;
    BadSectorDisk& operator=(const BadSectorDisk&) = delete;

    // Empty when something failed; `error()` says what.
    const std::string& devicePath() const { return device_; }
    const std::string& error() const { return error_; }
    // Every read served so far, in order.
    std::vector<ServedRead> Reads() const;

  private:
    std::filesystem::path mountPoint_;
    std::filesystem::path log_;
    int serverPid_ = -1;
    std::string device_;
    std::string error_;
};

}  // namespace torvane::testing
