#include "disk/source_device.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <limits>

#include "disk/disk_sysfs.h"
#include "disk/whole_disks.h"

namespace torvane {
namespace {

// Converts a byte figure of sysfs into whole sectors of the disk.
uint64_t ToDiskSectors(uint64_t bytes, uint32_t sectorSize) {
    // Rounds down: with 4096-byte sectors, 1048576 bytes become sector 256. A sector size of 0
    // gives 0 instead of dividing by zero.
    return sectorSize == 0 ? 0 : bytes / sectorSize;
}

// Fills `out` with the whole disk `name`, number `index`: its device, layout and partitions.
SourceProblem DescribeWholeDisk(const std::filesystem::path& root, size_t index,
                                const std::string& name, DeviceNumber device,
                                const std::vector<PartitionInfo>& partitions, SourceDevice* out) {
    DiskLayout layout;
    // A layout with sector size 0 is refused too, so a successful result has a size that can be
    // divided by.
    if (!ReadDiskLayout(root, name, &layout) || layout.sectorSize == 0)
        return SourceProblem::kNoDiskLayout;
    SourceDevice result;
    result.kind = SourceKind::kBlockDevice;
    // This is the number the caller asked about, which for a partition is the partition's own and
    // not the disk's.
    result.device = device;
    result.diskName = name;
    result.diskNumber = static_cast<int>(index);
    result.sectorSize = layout.sectorSize;
    result.wholeDisk = true;
    result.sectorCount = layout.sectorCount;
    for (const PartitionInfo& each : partitions)
        result.partitionNodes.push_back(DeviceNodeOf(root, each.name));
    *out = std::move(result);
    return SourceProblem::kNone;
}

}  // namespace

// Walks the disks in number order and compares `device` with each disk's own number and with those
// of its partitions; the first disk that matches ends the search.
SourceProblem ResolveBlockDevice(const std::filesystem::path& root, DeviceNumber device,
                                 SourceDevice* out) {
    const std::vector<std::string> disks = ListWholeDisks(root);
    for (size_t index = 0; index < disks.size(); ++index) {
        const std::string& name = disks[index];
        DeviceNumber diskDevice;
        // A disk whose number cannot be read is no match itself, but its partitions are still
        // compared.
        const bool isDisk = ReadDiskDeviceNumber(root, name, &diskDevice) && diskDevice == device;
        const std::vector<PartitionInfo> partitions = ListPartitions(root, name);
        const PartitionInfo* partition = nullptr;
        // `partition` points into `partitions`, so it is valid only within this round of the outer
        // loop.
        for (const PartitionInfo& candidate : partitions) {
            if (candidate.device == device)
                partition = &candidate;
        }
        if (!isDisk && partition == nullptr)
            continue;
        SourceDevice result;
        // The owning disk is known here, so a layout failure ends the search; going on would end
        // in kNotNumbered and hide the real reason.
        if (const SourceProblem problem =
                DescribeWholeDisk(root, index, name, device, partitions, &result);
            problem != SourceProblem::kNone) {
            return problem;
        }
        // Narrows the whole-disk description to the partition. Its figures are in bytes, so a
        // start of 1048576 on a disk with 512-byte sectors becomes sector 2048.
        if (!isDisk) {
            result.wholeDisk = false;
            result.partitionNodes.clear();
            result.startSector = ToDiskSectors(partition->startBytes, result.sectorSize);
            result.sectorCount = ToDiskSectors(partition->lengthBytes, result.sectorSize);
        }
        *out = std::move(result);
        return SourceProblem::kNone;
    }
    return SourceProblem::kNotNumbered;
}

bool IsDiskSourceSpec(std::string_view text) {
    return text.starts_with(kDiskSourcePrefix);
}

// Reads one number per round, up to the next colon or the end. "disk:1:2048:100" yields 1, 2048
// and 100; "disk:1:2048" stops with two fields and is refused below, and "disk:1:" fails on its
// empty second field.
SourceProblem ParseDiskSourceSpec(std::string_view text, DiskSourceSpec* out) {
    if (!IsDiskSourceSpec(text))
        return SourceProblem::kBadDiskSpec;
    text.remove_prefix(kDiskSourcePrefix.size());
    // Zeroed so that "disk:N" leaves start and count at 0.
    uint64_t numbers[3] = {};
    size_t fields = 0;
    while (true) {
        const size_t colon = text.find(':');
        // The count is tested first, so a fourth field is refused before numbers[3] could be
        // addressed. Without a further colon, substr takes the whole rest.
        if (fields == 3 || !ParseDecimal(text.substr(0, colon), &numbers[fields]))
            return SourceProblem::kBadDiskSpec;
        ++fields;
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    // The limit on the first number keeps the cast to int below from changing its value.
    if ((fields != 1 && fields != 3) ||
        numbers[0] > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
        return SourceProblem::kBadDiskSpec;
    }
    DiskSourceSpec wanted;
    wanted.diskNumber = static_cast<int>(numbers[0]);
    wanted.wholeDisk = fields == 1;
    wanted.startSector = numbers[1];
    wanted.sectorCount = numbers[2];
    if (!wanted.wholeDisk && wanted.sectorCount == 0)
        return SourceProblem::kEmptyRange;
    *out = wanted;
    return SourceProblem::kNone;
}

SourceProblem ResolveDiskSourceSpec(const std::filesystem::path& root, const DiskSourceSpec& wanted,
                                    SourceDevice* out) {
    const std::vector<std::string> disks = ListWholeDisks(root);
    // Also catches the -1 of a DiskSourceSpec that was never filled in.
    if (wanted.diskNumber < 0 || static_cast<size_t>(wanted.diskNumber) >= disks.size())
        return SourceProblem::kNoSuchDisk;
    const auto index = static_cast<size_t>(wanted.diskNumber);
    DeviceNumber device;
    if (!ReadDiskDeviceNumber(root, disks[index], &device))
        return SourceProblem::kNoDiskLayout;
    SourceDevice result;
    if (const SourceProblem problem = DescribeWholeDisk(
            root, index, disks[index], device, ListPartitions(root, disks[index]), &result);
        problem != SourceProblem::kNone) {
        return problem;
    }
    // On a disk of 1000 sectors, start 900 with count 100 fits exactly, while count 101 is
    // refused. The empty range is tested again because `wanted` need not come from the parser.
    if (!wanted.wholeDisk) {
        if (wanted.sectorCount == 0)
            return SourceProblem::kEmptyRange;
        // Written so that no sum can wrap around.
        if (wanted.startSector > result.sectorCount ||
            wanted.sectorCount > result.sectorCount - wanted.startSector) {
            return SourceProblem::kRangeOutsideDisk;
        }
        result.wholeDisk = false;
        result.partitionNodes.clear();
        result.startSector = wanted.startSector;
        result.sectorCount = wanted.sectorCount;
    }
    *out = std::move(result);
    return SourceProblem::kNone;
}

SourceProblem ResolveSource(const std::filesystem::path& path, SourceDevice* out,
                            const std::filesystem::path& root) {
    if (IsDiskSourceSpec(path.native())) {
        DiskSourceSpec wanted;
        if (const SourceProblem problem = ParseDiskSourceSpec(path.native(), &wanted);
            problem != SourceProblem::kNone) {
            return problem;
        }
        return ResolveDiskSourceSpec(root, wanted, out);
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        std::string image;
        ImageSourceChoice choice;
        SourceProblem problem = SourceProblem::kNone;
        struct stat imageInfo {};
        if (missing && SplitImageSourceChoice(path.native(), &image, &choice, &problem) &&
            stat(image.c_str(), &imageInfo) == 0 && S_ISREG(imageInfo.st_mode)) {
            return problem != SourceProblem::kNone ? problem
                                                   : ResolveImageSource(image, &choice, out);
        }
        return missing ? SourceProblem::kNotFound : SourceProblem::kNotReadable;
    }
    if (S_ISREG(info.st_mode))
        return ResolveImageSource(path, nullptr, out);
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
        case SourceProblem::kBadDiskSpec:
            return "not of the form disk:N or disk:N:START:COUNT (decimal numbers)";
        case SourceProblem::kNoSuchDisk: return "there is no disk of that number";
        case SourceProblem::kEmptyRange: return "the sector count is 0";
        case SourceProblem::kRangeOutsideDisk:
            return "the sector range goes past the end of the disk";
        case SourceProblem::kBadImageSpec:
            return "not of the form IMAGE@N or IMAGE@START:COUNT (decimal numbers)";
        case SourceProblem::kNoPartitionTable: return "the image holds no partition table";
        case SourceProblem::kNoSuchPartition: return "the image has no partition of that number";
        case SourceProblem::kPartitionPastEnd:
            return "the partition reaches past the end of the image (a cut-off copy?); give "
                   "its readable part as IMAGE@START:COUNT";
        case SourceProblem::kRangeOutsideImage:
            return "the sector range goes past the end of the image";
        case SourceProblem::kImageUnreadable: return "the image cannot be read";
    }
    return "unknown problem";
}

}  // namespace torvane
