// Partition tables read by the program itself, through ReadSectors, from any sector source: a
// disk, an image file of a whole disk, bytes in memory. No kernel and no libblkid are asked, so
// an image's partitions, a disk the kernel did not scan and a disk nobody may probe are all read
// the same way.
//
// Every number taken from the disk is checked here once: the chain of logical partitions is
// bounded and refused when it loops, GPT headers and entry arrays must match their CRCs (the
// backup header at the disk's end stands in for a damaged primary), entry counts and sizes are
// bounded, and a partition reaching past the end of the disk is kept but marked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/sector_source.h"
#include "disk/volume_kind.h"
#include "platform/error.h"

namespace torvane {

enum class PartitionScheme {
    kNone,  // no partition table: a file system at sector 0, or nothing recognised
    kMbr,
    kGpt,
};

struct PartitionEntry {
    // As Linux numbers them: MBR slots 1-4 and logical partitions from 5 on; GPT entry index + 1.
    int number = 0;
    // In the table's sectors (PartitionTable::sectorSize), absolute on the disk.
    uint64_t startSector = 0;
    uint64_t sectorCount = 0;
    uint8_t mbrType = 0;     // MBR only, as stored
    std::string typeGuid;    // GPT only, "0FC63DAF-8483-4772-8E79-3D69D8477DE4"
    std::string typeName;    // "W95 FAT32 (LBA)", "Linux filesystem", ...
    std::string name;        // GPT partition name (UTF-8); empty on MBR
    bool logical = false;    // inside an MBR extended partition
    bool container = false;  // an MBR extended partition: holds logical ones, no volume
    bool pastEnd = false;    // reaches past the end of the disk
    // The file system found at the start (left empty for containers and unreadable starts).
    VolumeKind volume;
    bool volumeRead = false;
};

struct PartitionTable {
    PartitionScheme scheme = PartitionScheme::kNone;
    // Bytes per sector the table counts in: the source's own, or for an image the size its GPT
    // was found at (512 or 4096).
    uint32_t sectorSize = 512;
    // The disk's length in those sectors.
    uint64_t diskSectors = 0;
    // GPT: the primary header or its entries were damaged and the backup was read instead.
    bool usedBackupGpt = false;
    std::string diskGuid;                    // GPT only
    std::vector<PartitionEntry> partitions;  // in table order (GPT entry order; MBR slots, then
                                             // logical partitions along their chain)
    // For kNone: what lies at sector 0.
    VolumeKind volume;
    // What was wrong and skipped, in English, one line each ("the chain of logical partitions
    // loops back to sector 4096").
    std::vector<std::string> problems;

    // The partition numbered `number`; null when there is none.
    const PartitionEntry* Find(int number) const;
};

struct PartitionTableOptions {
    // Also name the file system at every partition's start (one read of 68 KiB each).
    bool nameVolumes = true;
    // Look for a GPT in 4096-byte sectors too when the source counts in 512-byte ones (images).
    bool tryLargeSectors = true;
};

// Reads the table of `source`. The source's first sector must be readable (its read error
// otherwise); everything wrong beyond that is a problem noted in the table.
ErrorCode ReadPartitionTable(SectorSource& source, PartitionTable* out,
                             const PartitionTableOptions& options = {});

// "MBR", "GPT" or "none".
const char* PartitionSchemeName(PartitionScheme scheme);

}  // namespace torvane
