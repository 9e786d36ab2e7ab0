/*
 * Decides whether an image may be written to a chosen path, testing in a fixed order and returning
 * the first problem found. The selection is turned into a device number, so the check that the
 * target does not overwrite its source compares devices rather than path text. The file size limit
 * and the free space are then compared with the byte count the caller passes in, which
 * `ImageByteCount` works out beforehand.
 */
#include "imaging/image_target_check.h"

#include <string>
#include <vector>

#include "disk/disk_sysfs.h"
#include "disk/path_volume.h"
#include "disk/whole_disks.h"
#include "platform/text.h"

namespace torvane {

namespace {

namespace fs = std::filesystem;

// Largest file FAT32 can hold: 4 GiB - 1.
constexpr uint64_t kFat32MaxFileBytes = (uint64_t{1} << 32) - 1;
// Compared with `>`, so an image of exactly 2 GiB still passes.
constexpr uint64_t kFatMaxImageBytes = uint64_t{1} << 31;

// The number is an index into the current `ListWholeDisks` order; one outside the list gives an
// empty name.
std::string DiskNameOf(const DiskEnumerator& disks, int diskNumber) {
    const std::vector<std::string> names = ListWholeDisks(disks.root());
    if (diskNumber < 0 || static_cast<size_t>(diskNumber) >= names.size())
        return {};
    return names[static_cast<size_t>(diskNumber)];
}

// Whether writing the target would write to the partition or disk being read.
bool TargetOnImagedSource(const DiskEnumerator& disks, const ImageSelection& selection,
                          const fs::path& target) {
    DeviceNumber imaged;
    if (selection.partition != nullptr) {
        imaged = selection.partition->volumeDevice;
    } else {
        const std::string name = DiskNameOf(disks, selection.wholeDiskNumber);
        // A disk that cannot be resolved counts as no match, and the later checks still run.
        if (name.empty() || !ReadDiskDeviceNumber(disks.root(), name, &imaged))
            return false;
    }
    return PathWritesReachDevice(disks.root(), target, imaged);
}

}  // namespace

uint64_t ImageByteCount(const DiskEnumerator& disks, const ImageSelection& selection) {
    if (selection.partition != nullptr) {
        const PartitionRecord& record = *selection.partition;
        return record.sectorCount * record.bytesPerSector;
    }
    uint64_t bytes = 0;
    if (selection.wholeDiskNumber < 0 ||
        disks.GetDiskLength(selection.wholeDiskNumber, &bytes) != err::kSuccess) {
        return 0;
    }
    return bytes;
}

ImageTargetProblem CheckImageTarget(const DiskEnumerator& disks, const ImageSelection& selection,
                                    const fs::path& target, uint64_t imageBytes) {
    if (selection.partition == nullptr && selection.wholeDiskNumber < 0)
        return ImageTargetProblem::kNothingSelected;
    if (TargetOnImagedSource(disks, selection, target))
        return ImageTargetProblem::kOnImagedVolume;

    std::string fileSystem;
    // When the name cannot be read, both size limits are skipped and only the space check remains.
    if (disks.GetFileSystemName(target, &fileSystem) == err::kSuccess) {
        fileSystem = ToUpperAscii(fileSystem);
        const bool fat32 = fileSystem.find("FAT32") != std::string::npos;
        // exFAT has no such limit, although its name contains "FAT".
        const bool otherFat = !fat32 && fileSystem.find("FAT") != std::string::npos &&
                              fileSystem.find("EXFAT") == std::string::npos;
        // An image of 4294967296 bytes is one byte over the limit and is refused; 4294967295
        // passes.
        if (fat32 && imageBytes > kFat32MaxFileBytes)
            return ImageTargetProblem::kFat32TooSmall;
        if (otherFat && imageBytes > kFatMaxImageBytes) {
            return ImageTargetProblem::kFatTooSmall;
        }
    }
    uint64_t freeBytes = 0;
    // Equality is refused too: the volume must have at least one byte more than the image.
    if (DiskEnumerator::GetVolumeFreeBytes(target, &freeBytes) == err::kSuccess &&
        freeBytes <= imageBytes) {
        return ImageTargetProblem::kNotEnoughSpace;
    }
    return ImageTargetProblem::kNone;
}

}  // namespace torvane
