// Which volume a path lies on: its mount and the block device underneath.
#pragma once

#include <filesystem>
#include <optional>

#include "disk/mountinfo.h"
#include "disk/sysfs.h"

namespace torvane {

// The path itself or its nearest existing parent, so that a file not created yet still names the
// volume it will be on; a relative path ends at the working folder at the latest. False when
// nothing of it exists.
bool NearestExistingPath(const std::filesystem::path& path, std::filesystem::path* out);

struct PathVolume {
    // st_dev of the path: the block device, or an anonymous number for FUSE file systems.
    DeviceNumber fileDevice;
    // The mount of that file system, when the mount table lists it.
    std::optional<MountEntry> mount;
    // The block device holding the file system: st_dev itself, or for FUSE file systems such as
    // ntfs-3g the device their mount source names.
    std::optional<DeviceNumber> blockDevice;
};

// False when nothing of the path exists. The mount table is read below `root`.
bool LocatePathVolume(const std::filesystem::path& root, const std::filesystem::path& path,
                      PathVolume* out);

// True when writing a file at `path` (or, before it exists, below its nearest existing parent)
// would write to the block device `device`: the path's file system lies on it directly, on one
// of its partitions when it is a whole disk, on a device-mapper or RAID device built on it, or on
// a loop device whose backing file lies on it.
bool PathWritesReachDevice(const std::filesystem::path& root, const std::filesystem::path& path,
                           DeviceNumber device);

}  // namespace torvane
