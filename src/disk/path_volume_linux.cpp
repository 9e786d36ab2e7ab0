#include "disk/path_volume.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "disk/disk_sysfs.h"

namespace torvane {

namespace fs = std::filesystem;

bool NearestExistingPath(const fs::path& path, fs::path* out) {
    std::error_code ec;
    fs::path probe = path.empty() ? fs::path(".") : path;
    while (!fs::exists(probe, ec)) {
        fs::path parent = probe.parent_path();
        // A relative path is created below the working folder.
        if (parent.empty() && probe.is_relative())
            parent = ".";
        if (parent.empty() || parent == probe)
            return false;
        probe = parent;
    }
    *out = probe;
    return true;
}

bool LocatePathVolume(const fs::path& root, const fs::path& path, PathVolume* out) {
    fs::path existing;
    struct stat st {};
    if (!NearestExistingPath(path, &existing) || ::stat(existing.c_str(), &st) != 0)
        return false;
    PathVolume volume;
    volume.fileDevice = DeviceNumber{major(st.st_dev), minor(st.st_dev)};
    const std::vector<MountEntry> mounts = ReadMountInfo(root);
    if (const MountEntry* mount = FindMountByDevice(mounts, volume.fileDevice))
        volume.mount = *mount;
    if (volume.fileDevice.major != 0) {
        volume.blockDevice = volume.fileDevice;
    } else if (volume.mount && volume.mount->source.starts_with("/dev/")) {
        struct stat source {};
        const fs::path node = root / fs::path(volume.mount->source).relative_path();
        if (::stat(node.c_str(), &source) == 0 && S_ISBLK(source.st_mode))
            volume.blockDevice = DeviceNumber{major(source.st_rdev), minor(source.st_rdev)};
    }
    *out = std::move(volume);
    return true;
}

bool PathWritesReachDevice(const fs::path& root, const fs::path& path, DeviceNumber device) {
    PathVolume volume;
    if (device.IsNone() || !LocatePathVolume(root, path, &volume) || !volume.blockDevice)
        return false;
    const std::vector<DeviceNumber> below = DevicesBelow(root, *volume.blockDevice);
    return std::find(below.begin(), below.end(), device) != below.end();
}

}  // namespace torvane
