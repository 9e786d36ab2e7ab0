// What sysfs tells about a whole disk: its size, its partitions, its bus, and which disk a block
// device belongs to. All paths lie below a root folder ("/" on a real system).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "disk/sysfs.h"

namespace torvane {

// sysfs counts partition starts and sizes in 512-byte units, whatever the disk's sector size.
inline constexpr uint64_t kSysfsSectorBytes = 512;

struct DiskLayout {
    uint32_t sectorSize = 512;
    // Length in the disk's own sectors.
    uint64_t sectorCount = 0;
    // Heads and sectors per track from the driver, or 255 and 63: one cylinder is the smallest
    // unpartitioned area worth listing.
    uint32_t heads = 255;
    uint32_t sectorsPerTrack = 63;
};

struct PartitionInfo {
    std::string name;  // "sdb1"
    int32_t number = 0;
    uint64_t startBytes = 0;
    uint64_t lengthBytes = 0;
    DeviceNumber device;
};

// The layout of disk `name`; false when its size cannot be read or is 0 (no medium).
bool ReadDiskLayout(const std::filesystem::path& root, std::string_view name, DiskLayout* out);

// The partitions the kernel knows on disk `name`, in ascending start order.
std::vector<PartitionInfo> ListPartitions(const std::filesystem::path& root, std::string_view name);

// The device number of disk `name` itself.
bool ReadDiskDeviceNumber(const std::filesystem::path& root, std::string_view name,
                          DeviceNumber* out);

// What tells disk `name` from another disk that later takes its name or number: its WWN or
// serial number as the driver gives them, or a loop device's backing file and offset; "" when
// sysfs has none of them.
std::string ReadDiskSerial(const std::filesystem::path& root, std::string_view name);

// A disk the user can unplug: removable media, a device on a USB bus, or an MMC/SD card.
bool IsExternalDiskName(const std::filesystem::path& root, std::string_view name);

// Every block device a write to `device` reaches: the device itself, the disk of a partition,
// what lies below a device-mapper or RAID device, and the device holding a loop device's
// backing file, all the way down. Only the device itself when sysfs does not know it.
std::vector<DeviceNumber> DevicesBelow(const std::filesystem::path& root, DeviceNumber device);

}  // namespace torvane
