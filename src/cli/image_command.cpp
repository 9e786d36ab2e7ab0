// torvane-cli image: copies a partition, a whole disk or a sector range of a disk, or a partition
// or sector range of a whole-disk image file, sector by sector, into an image file.
//
// Everything that can refuse the copy is checked before the target is opened, so a refusal
// writes nothing: the source must be a disk or a part of one (of a real disk or of an image), the
// target a regular file that is not the file behind the source's loop device nor the image being
// read, not on the partition or disk being imaged, on a file system that can hold a file of that
// size, with room for it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "cli/image_copy.h"
#include "cli/image_rescue.h"
#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/partition_listing.h"
#include "cli/progress_line.h"
#include "cli/size_text.h"
#include "cli/source_text.h"
#include "disk/disk_enumerator.h"
#include "disk/source_device.h"
#include "disk/whole_disks.h"
#include "imaging/image_target_check.h"
#include "imaging/image_writer.h"
#include "workflow/image_job.h"

namespace torvane::cli {
namespace {

namespace fs = std::filesystem;

const char* FileTypeName(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// True when `target` is the image file a partition or range is read from.
bool IsSourceImage(const SourceDevice& source, const struct stat& target) {
    struct stat image {};
    return source.kind == SourceKind::kImageFile && ::stat(source.imagePath.c_str(), &image) == 0 &&
           image.st_ino == target.st_ino && image.st_dev == target.st_dev;
}

// What is being imaged, for the message that the target lies on it.
std::string ImagedText(const SourceDevice& source, const std::string& given, const fs::path& disk) {
    if (source.wholeDisk && IsDiskSourceSpec(given))
        return given + " (" + disk.string() + "), the disk being imaged";
    if (source.wholeDisk)
        return given + ", the disk being imaged";
    if (IsDiskSourceSpec(given))
        return disk.string() + ", the disk whose sectors are being imaged";
    return given + ", the partition being imaged";
}

std::string TargetProblemMessage(ImageTargetProblem problem, const std::string& imaged,
                                 const fs::path& target, uint64_t imageBytes) {
    const std::string size = SizeText(imageBytes) + " (" + std::to_string(imageBytes) + " bytes)";
    switch (problem) {
        case ImageTargetProblem::kNone: break;
        case ImageTargetProblem::kNothingSelected: return "nothing to image";
        case ImageTargetProblem::kOnImagedVolume:
            return target.string() + " lies on " + imaged +
                   ": writing the image there can overwrite what it copies; choose a file on "
                   "another drive";
        case ImageTargetProblem::kFat32TooSmall:
            return target.string() + " is on a FAT32 file system, which cannot hold a file of " +
                   size + " (its files end below 4 GiB); choose another file system";
        case ImageTargetProblem::kFatTooSmall:
            return target.string() + " is on a FAT file system, which cannot hold a file of " +
                   size + " (its files end at 2 GiB); choose another file system";
        case ImageTargetProblem::kNotEnoughSpace: {
            const std::string needed =
                "not enough free space for " + target.string() + ": the image needs " + size;
            uint64_t freeBytes = 0;
            if (DiskEnumerator::GetVolumeFreeBytes(target, &freeBytes) != err::kSuccess)
                return needed;
            return needed + ", its file system has " + SizeText(freeBytes) + " free";
        }
    }
    return "the target cannot be used";
}

}  // namespace

int RunImage(const CommandLine& line) {
    SourceDevice source;
    if (const SourceProblem problem = ResolveSource(line.source, &source);
        problem != SourceProblem::kNone) {
        PrintError(SourceProblemMessage(line.source, problem));
        return 1;
    }
    // A partition or range of a whole-disk image is copied as one of a disk is; the image file
    // is read in the sectors its partition table counts in.
    const bool imageRange = source.kind == SourceKind::kImageFile && source.imageRange;
    if (source.kind != SourceKind::kBlockDevice && !imageRange) {
        PrintError(line.source +
                   " is an image file already; image copies a partition or a disk (/dev/sdb1, "
                   "/dev/sdb, disk:N or disk:N:START:COUNT), or a partition or sector range of "
                   "a whole-disk image (IMAGE@N or IMAGE@START:COUNT)");
        return 1;
    }
    if (source.sectorCount == 0) {
        PrintError(line.source + " holds no sectors");
        return 1;
    }
    const fs::path target = line.imageTarget;
    const fs::path disk = imageRange ? source.imagePath : DeviceNodeOf("/", source.diskName);
    const std::string where = imageRange ? ImageRangeText(source) : SourceRangeText(source);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        PrintError(target.string() + " is " + FileTypeName(existing.st_mode) +
                   "; images are written to regular files only");
        return 1;
    }
    if (exists && IsSourceImage(source, existing)) {
        PrintError(target.string() + " is the image being read: writing it would overwrite the " +
                   "source");
        return 1;
    }
    if (exists && workflow::IsLoopBackingFile(disk, target)) {
        PrintError(target.string() + " is the file behind " + disk.string() +
                   ", the loop device being imaged: writing it would overwrite the source");
        return 1;
    }
    RescueJob rescue;
    rescue.source = line.source;
    rescue.where = where;
    rescue.device = disk;
    rescue.sourceOffset = source.startSector * source.sectorSize;
    rescue.bytes = source.sectorCount * source.sectorSize;
    rescue.sectorSize = source.sectorSize;
    rescue.target = target;
    rescue.retries = line.retries;
    rescue.overwrite = line.overwrite;
    rescue.scannable = !source.wholeDisk;
    // A rescue with its map beside the image continues it.
    const bool continues = line.rescue && RescueContinues(rescue);
    if (exists && !line.overwrite && !continues) {
        PrintError(target.string() + " exists; use --overwrite to replace it");
        return 1;
    }

    // The partition, range or disk as the checks see it: its device, and its sectors. A range
    // carries its disk's device, so a target anywhere on that disk is refused, overlapping the
    // range or not.
    PartitionRecord imaged;
    imaged.volumeDevice = source.device;
    imaged.sectorCount = source.sectorCount;
    imaged.bytesPerSector = source.sectorSize;
    const ImageSelection selection{&imaged, -1};
    const DiskEnumerator disks;
    const uint64_t imageBytes = ImageByteCount(disks, selection);
    ImageTargetProblem problem = CheckImageTarget(disks, selection, target, imageBytes);
    // A continued rescue writes into its image, which already has the length.
    if (problem == ImageTargetProblem::kNotEnoughSpace && exists &&
        (continues || workflow::FitsOverReplacedFile(target, imageBytes))) {
        problem = ImageTargetProblem::kNone;
    }
    if (problem != ImageTargetProblem::kNone) {
        PrintError(TargetProblemMessage(problem, ImagedText(source, line.source, disk), target,
                                        imageBytes));
        return 1;
    }

    // A Ctrl-C during the checks: stop before anything is created.
    if (Interrupted())
        return InterruptedExitStatus();
    // Opened alone first, so that a failure names the source rather than the target.
    SectorSource readable;
    if (const ErrorCode rc = OpenBlockDevice(disk, &readable); rc != err::kSuccess) {
        PrintError("cannot read " + disk.string() + ": " + ErrorText(rc));
        return 1;
    }
    readable.Close();
    ProgressLine progress;
    if (line.rescue)
        return RescueImageAndReport(rescue, &progress);
    ImageWriter writer;
    const ErrorCode opened =
        imageRange ? OpenImageWriterOnImage(&writer, target, disk, source.sectorSize,
                                            source.startSector, source.sectorCount, nullptr)
                   : OpenImageWriterOnDevice(&writer, target, disk, source.startSector,
                                             source.sectorCount, nullptr);
    if (const ErrorCode rc = opened; rc != err::kSuccess) {
        workflow::RemoveEmptyNewImage(target, exists);
        PrintError("cannot create " + target.string() + ": " + ErrorText(rc));
        return 1;
    }

    ImageJob job;
    job.source = line.source;
    job.where = where;
    job.target = target;
    job.targetExisted = exists;
    job.scannable = !source.wholeDisk;
    return CopyImageAndReport(&writer, job, &progress);
}

}  // namespace torvane::cli
