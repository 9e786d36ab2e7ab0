// The checks made before an image is written, in the order the user meets them.
//
// The main window calls `CheckImageTarget` after the user picked a target file and shows the
// information message of the returned problem (and asks again), or starts the copy on kNone.
#pragma once

#include <cstdint>
#include <filesystem>

#include "disk/disk_enumerator.h"
#include "disk/partition_record.h"

namespace torvane {

enum class ImageTargetProblem {
    kNone,
    kNothingSelected,  // "MSG0216": no disk or partition selected
    kOnImagedVolume,   // "MSG0218": the target lies on the volume (or disk) being imaged
    kFat32TooSmall,    // "MSG0220": FAT32 target and an image above 4 GiB - 1
    kFatTooSmall,      // "MSG0219": FAT12/16 target and an image above 2 GiB
    kNotEnoughSpace,   // "MSG0221": the target volume's free bytes do not exceed the image
};

// What is to be imaged: one listed partition, or a whole disk by number (-1 when not).
struct ImageSelection {
    const PartitionRecord* partition = nullptr;
    int wholeDiskNumber = -1;
};

// Bytes the image will have: the partition's sectors times its sector size, or the disk's
// length. 0 when nothing is selected or the disk cannot be measured.
uint64_t ImageByteCount(const DiskEnumerator& disks, const ImageSelection& selection);

// `imageBytes` is what `ImageByteCount` gives for the selection.
ImageTargetProblem CheckImageTarget(const DiskEnumerator& disks, const ImageSelection& selection,
                                    const std::filesystem::path& target, uint64_t imageBytes);

}  // namespace torvane
