/*
 * Finds the block device under a path, even for a file not created yet, and tells whether writing
 * there reaches a given device. A path is first reduced to something that exists, then stat gives
 * its device number, and the mount table supplies the source when that number is anonymous. The
 * final check searches the devices listed below that block device.
 */
#include "disk/path_volume.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "disk/disk_sysfs.h"

namespace torvane {

namespace fs = std::filesystem;

namespace {

// A symbolic link to nothing yet: creating a file at the link creates it where the link points,
// so that is the path to judge. Chains are followed as far as the kernel would follow them.
fs::path FollowDanglingLinks(fs::path path) {
    constexpr int kMaxLinks = 40;
    std::error_code ec;
    // exists() follows links and symlink_status() does not, so the loop runs just while the path
    // is a link whose target is missing. The limit also ends it on links that form a circle.
    for (int i = 0;
         i < kMaxLinks && fs::is_symlink(fs::symlink_status(path, ec)) && !fs::exists(path, ec);
         ++i) {
        const fs::path target = fs::read_symlink(path, ec);
        if (ec)
            break;
        // A relative target counts from the link's own folder: /mnt/a/link to ../b/file becomes
        // /mnt/a/../b/file.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

}  // namespace

bool NearestExistingPath(const fs::path& path, fs::path* out) {
    std::error_code ec;
    fs::path probe = path.empty() ? fs::path(".") : FollowDanglingLinks(path);
    while (!fs::exists(probe, ec)) {
        fs::path parent = probe.parent_path();
        // A relative path is created below the working folder.
        if (parent.empty() && probe.is_relative())
            parent = ".";
        // The parent of "/" is "/" itself, so without this test the loop would not end.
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
    // Major number 0 marks an anonymous device on Linux, so there the mount source has to name the
    // block device.
    if (volume.fileDevice.major != 0) {
        volume.blockDevice = volume.fileDevice;
    } else if (volume.mount && volume.mount->source.starts_with("/dev/")) {
        struct stat source {};
        // relative_path() drops the leading slash; joining an absolute path would discard root.
        const fs::path node = root / fs::path(volume.mount->source).relative_path();
        // st_rdev is the device the node stands for, while st_dev would be the file system holding
        // the node.
        if (::stat(node.c_str(), &source) == 0 && S_ISBLK(source.st_mode))
            volume.blockDevice = DeviceNumber{major(source.st_rdev), minor(source.st_rdev)};
    }
    *out = std::move(volume);
    return true;
}

bool PathWritesReachDevice(const fs::path& root, const fs::path& path, DeviceNumber device) {
    PathVolume volume;
    // False therefore also covers a path whose block device could not be found.
    if (device.IsNone() || !LocatePathVolume(root, path, &volume) || !volume.blockDevice)
        return false;
    const std::vector<DeviceNumber> below = DevicesBelow(root, *volume.blockDevice);
    return std::find(below.begin(), below.end(), device) != below.end();
}

}  // namespace torvane
