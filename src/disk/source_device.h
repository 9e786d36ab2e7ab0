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
    // For a whole disk: the device nodes of its partitions (<root>/dev/<name>), in start order.
    std::vector<std::filesystem::path> partitionNodes;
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

// A "disk:" source is parsed and resolved as such. Otherwise stats `path`: a regular file is an
// image; a block device is resolved with ResolveBlockDevice.
SourceProblem ResolveSource(const std::filesystem::path& path, SourceDevice* out,
                            const std::filesystem::path& root = "/");

// A short English text for a problem ("not a block device or regular file").
const char* SourceProblemText(SourceProblem problem);

}  // namespace torvane
