// Disk enumeration on a fake sysfs tree: which volumes are listed, the gaps between and after
// them, whole-disk records, the numbering of records, external disks and vanished disks.
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/disk_enumerator.h"
#include "disk/fake_disk_tree.h"

namespace torvane {
namespace {

using testing::FakeDiskTree;
using testing::MakeFakeProber;

constexpr uint64_t kCylinder = 255 * 63;  // 16065 sectors
constexpr const char* kGptBasicData = "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7";

// Six disks that between them show the cases the disk page has to get right.
void BuildMachine(FakeDiskTree& tree) {
    // sda, internal: one mounted NTFS volume at 2048 and 20000 unpartitioned sectors at the end.
    tree.AddDisk("sda", kCylinder * 100,
                 "devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda")
        .AddPartition("sda", "sda1", 1, 2048, kCylinder * 100 - 20000 - 2048)
        .SetProbe("sda1", {{"TYPE", "ntfs"}, {"LABEL", "System"}, {"PART_ENTRY_TYPE", "0x7"}})
        .AddMount("sda1", "/media/system", "ntfs3");
    // sdb: an NTFS volume, an extended container with a FAT16 logical volume, 1000 sectors left.
    tree.AddDisk("sdb", kCylinder * 64)
        .AddPartition("sdb", "sdb1", 1, 2048, 400000)
        .SetProbe("sdb1", {{"TYPE", "ntfs"}, {"LABEL", "Backup"}, {"PART_ENTRY_TYPE", "0x7"}})
        .AddPartition("sdb", "sdb2", 2, 402048, 2)
        .SetProbe("sdb2", {{"PART_ENTRY_TYPE", "0x5"}})
        .AddPartition("sdb", "sdb5", 5, 404096, kCylinder * 64 - 1000 - 404096)
        .SetProbe("sdb5", {{"TYPE", "vfat"}, {"VERSION", "FAT16"}, {"PART_ENTRY_TYPE", "0xe"}});
    // sdc, a USB stick with nothing recognisable on it.
    tree.AddDisk("sdc", 2000000,
                 "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/"
                 "block/sdc")
        .SetProbe("sdc", {});
    // sdd, removable: GPT with one exFAT volume.
    tree.AddDisk("sdd", 600000, {}, /*removable=*/true)
        .AddPartition("sdd", "sdd1", 1, 2048, 500000)
        .SetProbe("sdd1", {{"TYPE", "exfat"}, {"PART_ENTRY_TYPE", kGptBasicData}});
    // sde, 4096-byte sectors: sysfs still counts in 512-byte units.
    tree.AddDisk("sde", 8000000, {}, false, 4096)
        .AddPartition("sde", "sde1", 1, 2048, 4000000)
        .SetProbe("sde1", {{"TYPE", "ntfs"}, {"PART_ENTRY_TYPE", "0x7"}});
    // mmcblk0, an SD card with FAT16 on the bare card, no partition table.
    tree.AddDisk("mmcblk0", kCylinder * 10,
                 "devices/platform/soc/mmc_host/mmc0/mmc0:0001/block/mmcblk0")
        .SetProbe("mmcblk0", {{"TYPE", "vfat"}, {"VERSION", "FAT16"}, {"LABEL", "CARD"}});
}

struct Expected {
    int32_t disk;
    int32_t partition;
    uint16_t position;
    uint8_t type;
    uint64_t start;
    uint64_t count;
    const char* fileSystem;
    const char* label;
    uint32_t sectorSize;
};

TEST(DiskEnumerator, ListsVolumesGapsAndWholeDisksInOrder) {
    FakeDiskTree tree;
    BuildMachine(tree);
    DiskEnumerator disks(tree.root(), MakeFakeProber(tree.root()));
    ASSERT_EQ(disks.Enumerate(), 1);
    std::vector<PartitionRecord> records;
    ASSERT_EQ(disks.CollectAll(&records), 1);

    const std::vector<Expected> expected = {
        // sda: no gap before the volume at 2048, a tail gap of exactly 20000 sectors.
        {0, 1, 1, 7, 2048, kCylinder * 100 - 20000 - 2048, "NTFS", "System", 512},
        {0, 0, 2, 0, kCylinder * 100 - 20000, 20000, "", "", 512},
        // sdb: two volumes numbered 3 and 4; no record for the container, none for 1000 sectors.
        {1, 1, 3, 7, 2048, 400000, "NTFS", "Backup", 512},
        {1, 5, 4, 6, 404096, kCylinder * 64 - 1000 - 404096, "FAT", "", 512},
        // sdc: one whole-disk record.
        {2, 0, 5, 0, 0, 2000000, "", "", 512},
        // sdd: the exFAT volume of a GPT, though no MBR type goes with it, and the tail.
        {3, 1, 6, 0, 2048, 500000, "exFAT", "", 512},
        {3, 0, 7, 0, 502048, 600000 - 502048, "", "", 512},
        // sde: positions in 4096-byte sectors, and the tail after the volume.
        {4, 1, 8, 7, 256, 500000, "NTFS", "", 4096},
        {4, 0, 9, 0, 500256, 1000000 - 500256, "", "", 4096},
        // mmcblk0: the file system on the bare card is a volume from sector 0.
        {5, 0, 10, 6, 0, kCylinder * 10, "FAT", "CARD", 512},
    };
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& want = expected[i];
        const PartitionRecord& got = records[i];
        SCOPED_TRACE("record " + std::to_string(i + 1) + " (" + got.diskName + ")");
        EXPECT_EQ(got.diskNumber, want.disk);
        EXPECT_EQ(got.partitionNumber, want.partition);
        EXPECT_EQ(got.driveLetter, want.position);
        EXPECT_EQ(got.partitionType, want.type);
        EXPECT_EQ(got.startSector, want.start);
        EXPECT_EQ(got.sectorCount, want.count);
        EXPECT_EQ(got.fileSystemName, want.fileSystem);
        EXPECT_EQ(got.volumeLabel, want.label);
        EXPECT_EQ(got.bytesPerSector, want.sectorSize);
        EXPECT_EQ(got.usedBytes, got.totalBytes - got.freeBytes);
        if (want.partition == 0 && want.type == 0) {
            // Gaps and whole disks: all of it is free.
            EXPECT_EQ(got.totalBytes, want.count * want.sectorSize);
            EXPECT_EQ(got.freeBytes, got.totalBytes);
            EXPECT_TRUE(got.volumeDevicePath.empty());
        }
    }

    // The mounted volume has its mount point and the sizes of the mounted file system.
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs((tree.root() / "media/system").c_str(), &vfs), 0);
    EXPECT_EQ(records[0].rootPath, "/media/system");
    EXPECT_EQ(records[0].totalBytes, uint64_t{vfs.f_blocks} * vfs.f_frsize);
    // An unmounted volume reports its partition length and nothing free.
    EXPECT_EQ(records[2].rootPath, "");
    EXPECT_EQ(records[2].totalBytes, 400000u * 512);
    EXPECT_EQ(records[2].freeBytes, 0u);
    EXPECT_EQ(records[2].volumeDevicePath, (tree.root() / "dev/sdb1").string());
    EXPECT_EQ(records[2].diskDevicePath, (tree.root() / "dev/sdb").string());
    // The types as the tables hold them: the byte as stored, the GPT type by its name.
    EXPECT_EQ(records[3].storedType, 0x0E);
    EXPECT_EQ(records[3].typeName, "W95 FAT16 (LBA)");
    EXPECT_EQ(records[5].typeGuid, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
    EXPECT_EQ(records[5].typeName, "Microsoft basic data");

    // NextPartition walks the same list and then stops; Enumerate starts it again.
    PartitionRecord next;
    for (const PartitionRecord& record : records) {
        ASSERT_EQ(disks.NextPartition(&next), 1);
        EXPECT_EQ(next.diskNumber, record.diskNumber);
        EXPECT_EQ(next.startSector, record.startSector);
    }
    EXPECT_EQ(disks.NextPartition(&next), 0);
    ASSERT_EQ(disks.Enumerate(), 1);
    ASSERT_EQ(disks.NextPartition(&next), 1);
    EXPECT_EQ(next.driveLetter, 1);
}

TEST(DiskEnumerator, PartitionsTheProberCannotReadAreListedWithTheReason) {
    FakeDiskTree tree;
    tree.AddDisk("sda", kCylinder * 20).AddPartition("sda", "sda1", 1, 2048, 100000);
    DiskEnumerator disks(tree.root(), MakeFakeProber(tree.root()));
    ASSERT_EQ(disks.Enumerate(), 1);
    std::vector<PartitionRecord> records;
    disks.CollectAll(&records);
    ASSERT_EQ(records.size(), 2u);  // the partition and the tail after it
    EXPECT_EQ(records[0].partitionNumber, 1);
    EXPECT_EQ(records[0].sectorCount, 100000u);
    EXPECT_EQ(records[0].fileSystemName, "");
    EXPECT_EQ(records[0].probeProblem, "cannot be opened");
}

TEST(DiskEnumerator, WithoutSysBlockTheListIsEmpty) {
    testing::TempDir empty;
    DiskEnumerator disks(empty.path(), MakeFakeProber(empty.path()));
    EXPECT_EQ(disks.Enumerate(), 0);
    PartitionRecord record;
    EXPECT_EQ(disks.NextPartition(&record), 0);
}

TEST(DiskEnumerator, ExternalDisksAreRemovableUsbOrSd) {
    FakeDiskTree tree;
    BuildMachine(tree);
    const DiskEnumerator disks(tree.root(), MakeFakeProber(tree.root()));
    struct Case {
        int disk;
        bool external;
        const char* why;
    };
    for (const Case& c : {Case{0, false, "SATA disk"}, Case{1, false, "no bus known"},
                          Case{2, true, "on a USB bus"}, Case{3, true, "removable"},
                          Case{4, false, "not removable"}, Case{5, true, "MMC/SD card"},
                          Case{6, false, "no such disk"}, Case{-1, false, "no such disk"}}) {
        EXPECT_EQ(disks.IsExternalDisk(c.disk), c.external) << "disk " << c.disk << ": " << c.why;
    }
}

TEST(DiskEnumerator, FindVanishedReportsTheRecordsOfARemovedDisk) {
    FakeDiskTree tree;
    BuildMachine(tree);
    DiskEnumerator disks(tree.root(), MakeFakeProber(tree.root()));
    ASSERT_EQ(disks.Enumerate(), 1);
    std::vector<PartitionRecord> before;
    disks.CollectAll(&before);

    std::vector<PartitionRecord> vanished;
    disks.FindVanished(before, &vanished);
    EXPECT_TRUE(vanished.empty());

    // The last disk goes: only its record.
    tree.RemoveDisk("mmcblk0");
    disks.FindVanished(before, &vanished);
    ASSERT_EQ(vanished.size(), 1u);
    EXPECT_EQ(vanished[0].diskName, "mmcblk0");

    // sdc goes, and every later disk moves up one number; sdc must be reported all the same,
    // and so must the records whose disk number now names another disk.
    tree.RemoveDisk("sdc");
    vanished.clear();
    disks.FindVanished(before, &vanished);
    std::vector<std::string> names;
    for (const PartitionRecord& record : vanished)
        names.push_back(record.diskName);
    EXPECT_EQ(names, (std::vector<std::string>{"sdc", "sdd", "sdd", "sde", "sde", "mmcblk0"}));
}

}  // namespace
}  // namespace torvane
