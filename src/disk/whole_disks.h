// Numbering of the machine's whole disks.
//
// Disk N is the N-th whole block device below <root>/sys/block in disk-name order: SCSI/SATA/USB
// (sd*), NVMe namespaces (nvme*n*), MMC/SD cards (mmcblk*), virtio disks (vd*) and loop devices
// that have a backing file. Partitions, RAM disks, device-mapper nodes and the like are not disks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// True when `name` (an entry of /sys/block) is a kind of whole disk we number.
bool IsNumberedDiskName(std::string_view name);

// Orders disk names the way the kernel hands them out: by letter run length first, so "sdz" comes
// before "sdaa", and numbers by value, so "loop2" comes before "loop10".
bool DiskNameLess(std::string_view a, std::string_view b);

// The names of the numbered whole disks, sorted; index = disk number.
std::vector<std::string> ListWholeDisks(const std::filesystem::path& root = "/");

// The device node of a disk name below `root`: <root>/dev/<name>.
std::filesystem::path DeviceNodeOf(const std::filesystem::path& root, std::string_view name);

}  // namespace torvane
