// Which file system a volume holds, named from the signatures at its start.
//
// Finer than the engine factory's classification (file_system_detect.h), which picks an engine:
// this tells FAT12 from FAT32 and names the file systems no engine reads (exFAT, ext4, Btrfs,
// XFS, ...), for lists and messages. Every signature is looked for; when two file systems both
// match, the volume is ambiguous and no name is guessed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/sector_source.h"

namespace torvane {

// Bytes from a volume's start that hold every signature looked for (Btrfs: 64 KiB + 72).
inline constexpr size_t kVolumeKindBytes = 0x10000 + 0x1000;

struct VolumeKind {
    // Every file system whose signature matched, in a fixed order ("NTFS", "FAT32", "exFAT",
    // "ext4", "Btrfs", "XFS", ...).
    std::vector<std::string> matches;
    // The label a boot sector or superblock holds (FAT, ext, XFS, Btrfs); empty otherwise.
    std::string label;

    bool known() const { return matches.size() == 1; }
    bool ambiguous() const { return matches.size() > 1; }
    // The one match; "" when none or several.
    std::string name() const { return known() ? matches.front() : std::string(); }
    // "NTFS", "ambiguous (NTFS, ext2)" or "unknown".
    std::string Text() const;
};

// Names the file system whose first bytes are `start` (shorter spans see fewer signatures).
VolumeKind NameVolume(std::span<const uint8_t> start);

// Reads up to kVolumeKindBytes from byte `offset` of `source` (no further than `length` bytes,
// nor past the source's end) and names them. The read's error when nothing could be read.
ErrorCode ReadVolumeKind(SectorSource& source, uint64_t offset, uint64_t length, VolumeKind* out);

}  // namespace torvane
