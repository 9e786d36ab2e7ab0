// The mount table of /proc/self/mountinfo.
//
// Each line reads "id parent major:minor root mountpoint options [optional...] - fstype source
// superoptions"; paths carry octal escapes (\040 for a space). Lines that do not have this form
// are skipped.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "disk/sysfs.h"

namespace torvane {

struct MountEntry {
    // The st_dev of files on this mount: the block device for disk file systems, an anonymous
    // number for FUSE and virtual ones.
    DeviceNumber device;
    std::string mountPoint;
    std::string fsType;
    // What was mounted: a device node path for disk file systems.
    std::string source;
};

std::vector<MountEntry> ParseMountInfo(std::string_view text);
// Reads <root>/proc/self/mountinfo; an empty table when it cannot be read.
std::vector<MountEntry> ReadMountInfo(const std::filesystem::path& root);

// The first mount of a volume: by device number, or by its node path as the mount source (FUSE
// mounts such as ntfs-3g carry an anonymous device number). Null when it is not mounted.
const MountEntry* FindVolumeMount(const std::vector<MountEntry>& mounts, DeviceNumber volume,
                                  std::string_view nodePath);
// The mount whose files have st_dev `device`; the last one when several match (the one on top).
const MountEntry* FindMountByDevice(const std::vector<MountEntry>& mounts, DeviceNumber device);

}  // namespace torvane
