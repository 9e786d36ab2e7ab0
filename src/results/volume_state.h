// The figure that tells whether a volume changed since a deep scan of it was registered.
//
// A registered deep scan is resumed only while this figure is unchanged. For a mounted volume it
// is the file system's free bytes (statvfs of the mount point), which moves with any write that
// allocates or frees space. An unmounted volume has no such figure, so a fingerprint of its
// content stands in: a 64-bit hash of its size, its first and last MiB (boot sectors, FAT
// tables and FSInfo, the NTFS boot sector and its backup) and 62 evenly spread 4 KiB samples.
// Both are never 0: 0 means "unknown", and an unknown state never matches a registered one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "disk/sector_source.h"

namespace torvane {

// Asked by the registry when it looks up or records an entry: a disk's figure, or an image's
// content fingerprint.
using VolumeStateQuery = std::function<uint64_t()>;

// What a caller knows about a volume: its mount point when it is mounted, otherwise the source
// holding it and its sector range.
struct VolumeLocation {
    std::filesystem::path mountPoint;
    SectorSource* source = nullptr;
    uint64_t startSector = 0;  // absolute
    uint64_t sectorCount = 0;
};

// The mount point's free bytes when one is given, else the content fingerprint; 0 when neither
// can be had.
uint64_t GetVolumeFreeBytes(const VolumeLocation& volume);

// Free bytes (free blocks x fragment size) of the file system mounted at `mountPoint`; 0 when the
// query fails.
uint64_t MountedVolumeFreeBytes(const std::filesystem::path& mountPoint);

// The content fingerprint of sectors [startSector, startSector + sectorCount) of `source`; 0 when
// the range is empty or a sampled read fails.
uint64_t VolumeContentFingerprint(SectorSource& source, uint64_t startSector, uint64_t sectorCount);

}  // namespace torvane
