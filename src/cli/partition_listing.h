// What `torvane-cli info` prints: the source's size, then the file system at its start or its
// partition table as a table of partitions (number, start, sectors, size, type, file system,
// label), or the same as JSON Lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disk/partition_table.h"
#include "disk/source_device.h"
#include "disk/volume_kind.h"

namespace torvane::cli {

struct InfoReport {
    std::string source;
    std::string where;  // where a range lies ("sectors 2048-4095 of disk:1, /dev/loop3"); or ""
    uint64_t sectors = 0;
    uint32_t sectorSize = 512;
    bool empty = false;
    // A whole disk or image: its table (scheme kNone when it holds none).
    PartitionTable table;
    // The SOURCE that names each partition of `table`, in the same order.
    std::vector<std::string> partitionSources;
    // The file system at the start (of a range, or of a disk without a table).
    VolumeKind volume;
};

// Where an IMG@ source lies: "partition 2, sectors 83968-124927 of disk.img".
std::string ImageRangeText(const SourceDevice& source);

// "only --deep scans it" and the like for a file system the fast engines do not read; "" for
// FAT and NTFS.
std::string DeepOnlyNote(const VolumeKind& volume);

// Prints the report; returns the exit status (0).
int WriteInfo(const InfoReport& report, bool json, FILE* out);

}  // namespace torvane::cli
