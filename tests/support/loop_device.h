// Real block devices for tests: read-only loop devices over image files, and mounts of them.
//
// Each guard undoes exactly what it did, also when an assertion fails, and never touches devices
// or mounts it did not make itself (other test processes may be using loop devices meanwhile).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvane::testing {

struct CommandResult {
    int exitCode = -1;   // -1 when the program could not be started
    std::string output;  // what it wrote to standard output
};

// Runs a program with the given arguments, without a shell; its standard error is discarded and
// its standard input is `stdinFile` (or /dev/null).
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::filesystem::path& stdinFile = "/dev/null");

// True when this process may attach loop devices (root with losetup and partx present); else
// `why` says what is missing.
bool CanUseLoopDevices(std::string* why);

// Writes the file-system image `volume` into the disk image `disk` (created when missing) at
// 512-byte sector `sector`, as a partition of that disk. False when a file cannot be used.
bool WriteVolumeAt(const std::filesystem::path& disk, uint64_t sector,
                   const std::filesystem::path& volume);

enum class LoopAccess { kReadOnly, kReadWrite };

// A loop device over an image (read-only unless asked), with its partitions made visible
// (`partx -a`).
class LoopDevice {
  public:
    explicit LoopDevice(const std::filesystem::path& image,
                        LoopAccess access = LoopAccess::kReadOnly);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool attached() const { return !path_.empty(); }
    // "/dev/loopN" and "loopN".
    const std::string& path() const { return path_; }
    std::string name() const { return std::filesystem::path(path_).filename().string(); }
    // The node of partition `number`: "/dev/loopNpK".
    std::string PartitionPath(int number) const { return path_ + "p" + std::to_string(number); }
    // The number OpenPhysicalDrive knows this disk by; -1 when it is not among the numbered disks.
    int DiskNumber() const;

  private:
    std::string path_;
};

// Disk numbers count the numbered disks in name order, so another test attaching or detaching a
// loop device meanwhile shifts them. Calls `call(diskNumber)` again until the loop device had the
// same number before and after the call (a few attempts at most) and returns its result.
template <typename Call>
auto WithStableDiskNumber(const LoopDevice& loop, Call call) {
    for (int attempt = 1;; ++attempt) {
        const int number = loop.DiskNumber();
        auto result = call(number);
        if (attempt == 20 || (number >= 0 && number == loop.DiskNumber()))
            return result;
    }
}

// A mount of a device on a fresh folder with the given options ("ro", "rw"); `program` is
// "mount" or "ntfs-3g", `type` a file-system type for mount ("" lets it find out).
class ScopedMount {
  public:
    ScopedMount(const std::string& device, const std::filesystem::path& folder,
                const std::string& options, const std::string& program = "mount",
                const std::string& type = "");
    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

class ReadOnlyMount : public ScopedMount {
  public:
    ReadOnlyMount(const std::string& device, const std::filesystem::path& folder,
                  const std::string& program = "mount")
        : ScopedMount(device, folder, "ro", program) {}
};

// A tmpfs of `size` bytes ("64k") on a fresh folder: a file system that is soon full, where
// writes fail with ENOSPC even for root.
class TmpfsMount : public ScopedMount {
  public:
    TmpfsMount(const std::filesystem::path& folder, const std::string& size)
        : ScopedMount("none", folder, "size=" + size, "mount", "tmpfs") {}
};

}  // namespace torvane::testing
