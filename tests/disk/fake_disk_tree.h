// A fake /sys, /proc and /dev below a temporary folder, for enumerating disks without devices.
//
// Disks and partitions get the sysfs attributes the kernel writes (size, start, partition, dev,
// removable, queue/logical_block_size); what libblkid would say about a node is written to
// probe/<node name> as KEY=value lines and answered by `FakeVolumeProber`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "disk/volume_probe.h"
#include "support/temp_dir.h"

namespace torvane::testing {

class FakeDiskTree {
  public:
    FakeDiskTree();

    const std::filesystem::path& root() const { return dir_.path(); }

    // A disk of `sectors512` 512-byte units. `devicePath` is where /sys/block/<name> links to
    // below sys/ (for example "devices/pci0000:00/0000:00:14.0/usb2/2-1/host6/block/sdb");
    // empty makes /sys/block/<name> a plain folder.
    FakeDiskTree& AddDisk(const std::string& name, uint64_t sectors512,
                          const std::string& devicePath = {}, bool removable = false,
                          uint32_t logicalBlockSize = 512);
    FakeDiskTree& AddPartition(const std::string& disk, const std::string& name, int number,
                               uint64_t start512, uint64_t size512);
    // What the prober reports for a node, e.g. {{"TYPE", "vfat"}, {"VERSION", "FAT32"}}.
    FakeDiskTree& SetProbe(const std::string& node,
                           const std::map<std::string, std::string>& values);
    FakeDiskTree& AddMount(const std::string& node, const std::string& mountPoint,
                           const std::string& fsType);
    FakeDiskTree& RemoveDisk(const std::string& name);

  private:
    std::filesystem::path DiskDir(const std::string& name) const;
    void WriteMountInfo() const;

    TempDir dir_;
    std::map<std::string, std::string> devNumbers_;
    std::string mountLines_;
    uint32_t nextMinor_ = 0;
};

// Answers from <root>/probe/<node name>; a node without such a file cannot be read.
class FakeVolumeProber final : public VolumeProber {
  public:
    explicit FakeVolumeProber(std::filesystem::path root) : root_(std::move(root)) {}
    bool Probe(const std::filesystem::path& node, VolumeProbe* out) override;

  private:
    std::filesystem::path root_;
};

std::unique_ptr<VolumeProber> MakeFakeProber(const std::filesystem::path& root);

}  // namespace torvane::testing
