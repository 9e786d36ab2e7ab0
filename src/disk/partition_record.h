// One row of the disk list: a volume, an unpartitioned gap or a whole disk.
#pragma once

#include <cstdint>
#include <string>

#include "disk/sysfs.h"

namespace torvane {

// Marks a record that has no drive letter while the list is being built. Linux volumes never have
// one, so after enumeration every record holds its 1-based position in the whole list instead.
inline constexpr uint16_t kNoDriveLetter = u'*';

struct PartitionRecord {
    // After enumeration: the record's 1-based position in the whole list.
    uint16_t driveLetter = kNoDriveLetter;
    // MBR partition type, replaced by 7, 11 or 6 for NTFS, FAT32 and FAT; 0 for gaps and disks.
    uint8_t partitionType = 0;
    // Index of the disk in the whole-disk numbering; -1 when unknown.
    int32_t diskNumber = -1;
    // Partition number on the disk; 0 for gaps, whole disks and a file system without a table.
    int32_t partitionNumber = -1;
    uint64_t totalBytes = 0;
    uint64_t usedBytes = 0;
    uint64_t freeBytes = 0;
    // Absolute start on the disk and length, in the disk's own sectors.
    uint64_t startSector = 0;
    uint64_t sectorCount = 0;
    // "NTFS", "FAT32", "FAT", "exFAT", or the name the prober gave; empty for gaps and disks.
    std::string fileSystemName;
    // Where the volume is mounted (the first mount of it); empty when not mounted.
    std::string rootPath;
    std::string volumeLabel;

    // Bytes per sector of the disk: startSector and sectorCount count in this unit.
    uint32_t bytesPerSector = 512;
    // Kernel name of the disk ("sdb") and the device nodes of the disk and of the volume (the
    // latter empty for gaps and whole disks).
    std::string diskName;
    std::string diskDevicePath;
    std::string volumeDevicePath;
    // Device number of the volume's node; {0, 0} for gaps and whole disks.
    DeviceNumber volumeDevice;

    // The partition's type as its table holds it: the MBR byte as stored (partitionType above
    // may have been replaced after the file system), or the GPT type GUID, and its usual name
    // ("W95 FAT32 (LBA)", "Linux filesystem"). Empty and 0 when unknown.
    uint8_t storedType = 0;
    std::string typeGuid;
    std::string typeName;
    // Why the file system could not be probed ("no permission", "cannot be read"); empty when
    // it was, also when nothing was recognised.
    std::string probeProblem;
    // Two file systems' signatures both match ("NTFS, ext2"); fileSystemName is then empty.
    std::string ambiguousFileSystems;
    // A partition read from the disk's table by the program itself, the kernel having no node for
    // it (a GPT it did not scan): no volumeDevicePath, reached as a range of the disk.
    bool fromOwnTable = false;
};

}  // namespace torvane
