// What names the source of a deep scan for the registry: one image file (or one range of it)
// whatever path it was given by, or one partition of one physical disk whatever its number in
// the disk list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "results/source_record.h"

namespace torvane {

struct SourceIdentity {
    RecordedKind kind = RecordedKind::kImage;
    uint32_t diskNumber = 0;  // the disk's list number now; kImageDiskNumber for an image
    uint64_t partitionStart = 0;
    uint64_t sectorCount = 0;
    // An image's canonical absolute path (symbolic links, "." and ".." resolved), or the whole
    // disk's device name ("sdb"). Empty when the source cannot be named: it is then never
    // looked up nor registered.
    std::string name;
    // The disk's serial number, WWN or a loop device's backing file; "" when sysfs tells none.
    std::string serial;
    // The whole disk's size in bytes (an image's size is read at every lookup instead).
    uint64_t diskBytes = 0;

    bool known() const { return !name.empty(); }
    bool image() const { return kind == RecordedKind::kImage; }
};

// The identity of the image file at `path`, whose range has `sectorCount` sectors; unnamed when
// its canonical path cannot be had.
SourceIdentity ImageSourceIdentity(const std::filesystem::path& path, uint64_t sectorCount);
// The identity of sectors [partitionStart, +sectorCount) of disk `diskNumber` of the disk list
// below `root`; unnamed when the disk is not in the list. For the number of an image disk, the
// image's identity with that range.
SourceIdentity DiskSourceIdentity(const std::filesystem::path& root, int diskNumber,
                                  uint64_t partitionStart, uint64_t sectorCount);

}  // namespace torvane
