#include "disk/volume_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "disk/disk_sysfs.h"
#include "disk/mountinfo.h"
#include "disk/whole_disks.h"

namespace torvane {

namespace {

namespace fs = std::filesystem;

struct Volume {
    std::string name;  // "sdb1", or the disk's own name
    DeviceNumber device;
};

std::optional<std::string> DiskName(const fs::path& root, int diskNumber) {
    const std::vector<std::string> disks = ListWholeDisks(root);
    if (diskNumber < 0 || static_cast<size_t>(diskNumber) >= disks.size())
        return std::nullopt;
    return disks[static_cast<size_t>(diskNumber)];
}

std::optional<Volume> VolumeAt(const fs::path& root, const std::string& disk,
                               uint64_t partitionStart) {
    DiskLayout layout;
    if (!ReadDiskLayout(root, disk, &layout) || layout.sectorSize == 0)
        return std::nullopt;
    for (const PartitionInfo& partition : ListPartitions(root, disk)) {
        if (partition.startBytes % layout.sectorSize == 0 &&
            partition.startBytes / layout.sectorSize == partitionStart) {
            return Volume{partition.name, partition.device};
        }
    }
    Volume whole{disk, {}};
    if (partitionStart != 0 || !ReadDiskDeviceNumber(root, disk, &whole.device))
        return std::nullopt;
    return whole;
}

// Opens read-only, runs `sync` on the descriptor and closes it; false when any step fails.
template <typename Sync>
bool SyncOpened(const fs::path& path, int flags, Sync sync) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = sync(fd) == 0;
    ::close(fd);
    return synced;
}

// Sectors read from the disk before are kept in its page cache, and the file system's writes
// reach the device without passing through that cache: a raw read would return the old sectors.
// Dropping the cache's clean pages makes the next read fetch what the device holds now.
void DropCachedSectors(const fs::path& diskNode) {
    SyncOpened(diskNode, 0, [](int fd) { return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); });
}

VolumeFlush SyncVolume(const fs::path& root, const std::string& disk, uint64_t partitionStart) {
    const std::optional<Volume> volume = VolumeAt(root, disk, partitionStart);
    if (!volume)
        return VolumeFlush::kSkipped;
    const std::vector<MountEntry> mounts = ReadMountInfo(root);
    if (const MountEntry* mount = FindVolumeMount(mounts, volume->device, "/dev/" + volume->name)) {
        const fs::path mountPoint = root / fs::path(mount->mountPoint).relative_path();
        return SyncOpened(mountPoint, O_DIRECTORY, ::syncfs) ? VolumeFlush::kSyncedMount
                                                             : VolumeFlush::kSkipped;
    }
    return SyncOpened(DeviceNodeOf(root, volume->name), 0, ::fsync) ? VolumeFlush::kSyncedDevice
                                                                    : VolumeFlush::kSkipped;
}

}  // namespace

VolumeFlush FlushVolume(const fs::path& root, int diskNumber, uint64_t partitionStart) {
    const std::optional<std::string> disk = DiskName(root, diskNumber);
    if (!disk)
        return VolumeFlush::kSkipped;
    const VolumeFlush flush = SyncVolume(root, *disk, partitionStart);
    DropCachedSectors(DeviceNodeOf(root, *disk));
    return flush;
}

}  // namespace torvane
