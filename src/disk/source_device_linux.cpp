#include "disk/source_device.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "disk/disk_sysfs.h"
#include "disk/whole_disks.h"

namespace torvane {
namespace {

// Converts a byte figure of sysfs into whole sectors of the disk.
uint64_t ToDiskSectors(uint64_t bytes, uint32_t sectorSize) {
    return sectorSize == 0 ? 0 : bytes / sectorSize;
}

}  // namespace

SourceProblem ResolveBlockDevice(const std::filesystem::path& root, DeviceNumber device,
                                 SourceDevice* out) {
    const std::vector<std::string> disks = ListWholeDisks(root);
    for (size_t index = 0; index < disks.size(); ++index) {
        const std::string& name = disks[index];
        DeviceNumber diskDevice;
        const bool isDisk = ReadDiskDeviceNumber(root, name, &diskDevice) && diskDevice == device;
        std::vector<PartitionInfo> partitions = ListPartitions(root, name);
        const PartitionInfo* partition = nullptr;
        for (const PartitionInfo& candidate : partitions) {
            if (candidate.device == device)
                partition = &candidate;
        }
        if (!isDisk && partition == nullptr)
            continue;
        DiskLayout layout;
        if (!ReadDiskLayout(root, name, &layout) || layout.sectorSize == 0)
            return SourceProblem::kNoDiskLayout;
        SourceDevice result;
        result.kind = SourceKind::kBlockDevice;
        result.device = device;
        result.diskName = name;
        result.diskNumber = static_cast<int>(index);
        result.sectorSize = layout.sectorSize;
        if (isDisk) {
            result.wholeDisk = true;
            result.sectorCount = layout.sectorCount;
            for (const PartitionInfo& each : partitions)
                result.partitionNodes.push_back(DeviceNodeOf(root, each.name));
        } else {
            result.startSector = ToDiskSectors(partition->startBytes, layout.sectorSize);
            result.sectorCount = ToDiskSectors(partition->lengthBytes, layout.sectorSize);
        }
        *out = std::move(result);
        return SourceProblem::kNone;
    }
    return SourceProblem::kNotNumbered;
}

SourceProblem ResolveSource(const std::filesystem::path& path, SourceDevice* out,
                            const std::filesystem::path& root) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SourceProblem::kNotFound
                                                   : SourceProblem::kNotReadable;
    if (S_ISREG(info.st_mode)) {
        *out = SourceDevice{};
        out->kind = SourceKind::kImageFile;
        return SourceProblem::kNone;
    }
    if (!S_ISBLK(info.st_mode))
        return SourceProblem::kWrongFileType;
    return ResolveBlockDevice(root, {major(info.st_rdev), minor(info.st_rdev)}, out);
}

const char* SourceProblemText(SourceProblem problem) {
    switch (problem) {
        case SourceProblem::kNone: return "no problem";
        case SourceProblem::kNotFound: return "no such file or device";
        case SourceProblem::kNotReadable: return "cannot be examined";
        case SourceProblem::kWrongFileType: return "not a block device or regular file";
        case SourceProblem::kNotNumbered:
            return "a block device that is neither a disk nor a partition of one";
        case SourceProblem::kNoDiskLayout: return "the disk's size cannot be read (no medium?)";
    }
    return "unknown problem";
}

}  // namespace torvane
