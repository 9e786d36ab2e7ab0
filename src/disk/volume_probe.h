// What a device node holds: its file system and its partition-table entry.
//
// The enumerator asks a `VolumeProber`, so tests on a fake device tree can supply the answers
// that libblkid gives on a real machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace torvane {

// libblkid's values of the same names; empty when not found.
struct VolumeProbe {
    std::string type;           // TYPE: "vfat", "ntfs", "exfat", "ext4", ...
    std::string version;        // VERSION: "FAT12", "FAT16", "FAT32" for vfat
    std::string label;          // LABEL
    std::string partEntryType;  // PART_ENTRY_TYPE: "0xc" on MBR, a type GUID on GPT
    std::string partTableType;  // PTTYPE: set when the node holds a partition table
};

class VolumeProber {
  public:
    virtual ~VolumeProber() = default;
    // Probes a device node (or image file) without writing to it; false when it cannot be read.
    virtual bool Probe(const std::filesystem::path& node, VolumeProbe* out) = 0;
};

// The prober backed by libblkid; it opens nodes read-only.
std::unique_ptr<VolumeProber> MakeBlkidProber();

// libblkid on `length` bytes of a file from `offset` (a partition inside a disk image), opened
// read-only; false when it cannot be read or two file systems claim the range.
bool ProbeFileRange(const std::filesystem::path& file, uint64_t offset, uint64_t length,
                    VolumeProbe* out);

// The file-system name shown for a probe: "NTFS", "FAT32", "FAT" (FAT12 and FAT16), "exFAT", or
// libblkid's type as it is; empty when nothing was recognised.
std::string FileSystemNameOf(const VolumeProbe& probe);

// The MBR partition type of a PART_ENTRY_TYPE value ("0xc" -> 12); 0 for GPT GUIDs, empty or
// malformed values.
uint8_t MbrPartitionTypeOf(std::string_view partEntryType);

// MBR types of extended-partition containers, which hold further partitions and no volume.
bool IsExtendedPartitionType(uint8_t type);

}  // namespace torvane
