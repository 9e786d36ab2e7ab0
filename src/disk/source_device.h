// What a source given by its path is: an image file or a block device, and for a block device the
// numbered disk it belongs to and where on that disk it lies.
//
// A front end that is handed "/dev/sdb1" needs the disk number, start sector and length that the
// engine factory takes. The block device's number (st_rdev) is looked up among the numbered whole
// disks of sysfs and their partitions; a partition's entry lies inside its disk's folder.
//
// A source may also name a disk by its number: "disk:N" is the whole disk N (numbered as
// ListWholeDisks), "disk:N:START:COUNT" the COUNT sectors of disk N from sector START, counted in
// the disk's own sectors. A file whose name begins "disk:" is reached as "./disk:...".
//
// An image file of a whole disk is a disk too: "IMG@N" is its partition N (numbered as its
// partition table numbers them), "IMG@START:COUNT" the COUNT sectors from START, in the sectors
// its table counts in (512 bytes, or 4096 for a GPT made for such sectors). An argument that
// names an existing file is always that file, so a name containing "@" still works.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "disk/sysfs.h"

namespace torvane {

enum class SourceKind { kImageFile, kBlockDevice };

// Why a source could not be resolved.
enum class SourceProblem {
    kNone,
    kNotFound,       // nothing at the path
    kNotReadable,    // stat failed for another reason (permissions and the like)
    kWrongFileType,  // neither a regular file nor a block device
    kNotNumbered,    // a block device that is not a numbered disk nor one of its partitions
    kNoDiskLayout,   // the disk's size or sector size cannot be read, or it holds no medium
    // "disk:" sources:
    kBadDiskSpec,       // not "disk:N" nor "disk:N:START:COUNT" with decimal numbers
    kNoSuchDisk,        // no numbered disk N
    kEmptyRange,        // COUNT is 0
    kRangeOutsideDisk,  // START + COUNT lies past the end of the disk
    // "IMG@N" and "IMG@START:COUNT" sources:
    kBadImageSpec,       // what follows "@" is neither N nor START:COUNT
    kNoPartitionTable,   // IMG@N of an image that holds no partition table
    kNoSuchPartition,    // the table has no partition N (or N is an extended container)
    kPartitionPastEnd,   // partition N reaches past the end of the image
    kRangeOutsideImage,  // START + COUNT lies past the end of the image
    kImageUnreadable,    // the image's partition table cannot be read
};

struct SourceDevice {
    SourceKind kind = SourceKind::kImageFile;
    // Block devices only: the device itself; for a range given by "disk:N:START:COUNT" the disk's.
    DeviceNumber device;
    std::string diskName;  // "sdb"
    int diskNumber = -1;   // index in ListWholeDisks
    bool wholeDisk = false;
    uint32_t sectorSize = 512;
    uint64_t startSector = 0;  // in the disk's own sectors
    uint64_t sectorCount = 0;  // in the disk's own sectors
    // For a whole disk: the device nodes of its partitions (<root>/dev/<name>), in start order;
    // for an image with a partition table, the "IMG@N" source of each partition.
    std::vector<std::filesystem::path> partitionNodes;
    // Image files only. `imageRange`: the source is a range of the image (from "IMG@N" or
    // "IMG@START:COUNT"), startSector and sectorCount in sectors of sectorSize bytes;
    // `imagePartition` is N (0 for a START:COUNT range). `wholeDisk` marks an image that holds a
    // partition table. `imagePath` is the image file either way.
    std::filesystem::path imagePath;
    bool imageRange = false;
    int imagePartition = 0;
};

inline constexpr std::string_view kDiskSourcePrefix = "disk:";

// What "disk:N" or "disk:N:START:COUNT" asks for.
struct DiskSourceSpec {
    int diskNumber = -1;
    bool wholeDisk = true;
    uint64_t startSector = 0;  // in the disk's own sectors
    uint64_t sectorCount = 0;
};

// True when `text` names a disk by number rather than a path: it begins with "disk:".
bool IsDiskSourceSpec(std::string_view text);

// Parses the numbers of a "disk:" source. kBadDiskSpec for any other form (signs, spaces, empty
// or extra fields, numbers past their type); kEmptyRange when COUNT is 0.
SourceProblem ParseDiskSourceSpec(std::string_view text, DiskSourceSpec* out);

// Disk `wanted.diskNumber` among the numbered disks below `root`, with the range checked against
// the disk's length.
SourceProblem ResolveDiskSourceSpec(const std::filesystem::path& root, const DiskSourceSpec& wanted,
                                    SourceDevice* out);

// Finds the block device `device` among the numbered disks below `root` and their partitions.
SourceProblem ResolveBlockDevice(const std::filesystem::path& root, DeviceNumber device,
                                 SourceDevice* out);

// What follows the "@" of an image source.
struct ImageSourceChoice {
    int partition = 0;  // N; 0 for a range
    uint64_t startSector = 0;
    uint64_t sectorCount = 0;
};

// Splits "IMG@N" or "IMG@START:COUNT" at its last "@". False when there is no "@" or the image
// part is empty; kBadImageSpec in *problem when the part after "@" is malformed (kEmptyRange for
// a COUNT of 0).
bool SplitImageSourceChoice(std::string_view text, std::string* image, ImageSourceChoice* choice,
                            SourceProblem* problem);

// The image file `image` (a regular file) as a source: the range `choice` asks for, or with
// `choice` null the whole image, marked wholeDisk with its partitions' sources when it holds a
// partition table.
SourceProblem ResolveImageSource(const std::filesystem::path& image,
                                 const ImageSourceChoice* choice, SourceDevice* out);

// A "disk:" source is parsed and resolved as such. Otherwise stats `path`: a regular file is an
// image; a block device is resolved with ResolveBlockDevice; a path that does not exist but whose
// part before its last "@" is a regular file is a range of that image.
SourceProblem ResolveSource(const std::filesystem::path& path, SourceDevice* out,
                            const std::filesystem::path& root = "/");

// A short English text for a problem ("not a block device or regular file").
const char* SourceProblemText(SourceProblem problem);

}  // namespace torvane
