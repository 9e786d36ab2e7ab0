// Disk-list records of partitions read from a partition table by the program itself: the
// partitions of a disk the kernel did not scan, and the partitions of a whole-disk image, which
// the window lists under the image's row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/partition_record.h"
#include "disk/partition_table.h"

namespace torvane {

// The partition type a list shows for a volume: 7, 11 and 6 for the file-system names "NTFS",
// "FAT32" and the other FATs (any case), else the type as stored.
uint8_t PartitionTypeForFileSystem(const std::string& name, uint8_t storedType);

// Takes the entry's type (the MBR byte as stored, or the GPT type GUID, and their name) and,
// when its start could be read, its file system and label (clearing probeProblem).
void ApplyTableEntry(const PartitionEntry& entry, PartitionRecord* record);

// The record of one entry: partition number, start and length in the table's sectors
// (bytesPerSector), the entry's type and file system, all of it counted as used (an unmounted
// volume). Disk fields are left for the caller.
PartitionRecord TableEntryRecord(const PartitionTable& table, const PartitionEntry& entry);

// Reads the label an NTFS or exFAT volume keeps inside its file system (the program's own reading
// takes the labels of boot sectors and superblocks only) with libblkid on the entry's range of
// `file`, an image or a disk node. Does nothing when the record has a label or no file system, or
// the range cannot be read.
void ReadInsideLabel(const std::filesystem::path& file, const PartitionTable& table,
                     const PartitionEntry& entry, PartitionRecord* record);

// One record per partition of a whole-disk image (extended containers and partitions reaching
// past the image's end left out), diskDevicePath the image. Partition N is the source
// "<image>@N". False when the image cannot be read or holds no partition table.
bool ReadImagePartitions(const std::filesystem::path& image, std::vector<PartitionRecord>* out);

}  // namespace torvane
