// The text the kernel and libblkid hand over: mountinfo lines, sysfs numbers, partition types and
// file-system names.
#include <gtest/gtest.h>

#include <string>

#include "disk/mountinfo.h"
#include "disk/sysfs.h"
#include "disk/volume_probe.h"

namespace torvane {
namespace {

// Feeds literal text to the parsers and compares what comes back, so no test here depends on the
// disks or mounts of the machine. Mount lines become a vector of entries, and the lookups are then
// checked by pointers into that same vector. The number, partition type and file-system name tests
// run tables that pair accepted forms with near misses.
TEST(MountInfo, ParsesFieldsEscapesAndSkipsMalformedLines) {
    const std::string text =
        "22 1 0:21 / /proc rw,relatime - proc proc rw\n"
        // Optional fields before the separator, a space and a backslash escaped in the path.
        "40 28 8:17 / /media/My\\040Stick\\134x rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
        // FUSE: an anonymous device number, the source names the device.
        "41 28 0:55 / /mnt/ntfs rw - fuseblk /dev/sdc1 rw,user_id=0\n"
        "garbage\n"
        "42 28 8:33 / /mnt/nosep rw shared:1 vfat /dev/sdd1 rw\n"  // no "-"
        "43 28 8:49 / /mnt/short rw -\n"                           // nothing after "-"
        "44 28 8x49 / /mnt/baddev rw - ext4 /dev/sde1 rw\n"
        "\n"
        "45 28 8:1 / /boot rw - ext4 /dev/sda1";  // no final newline, no super options
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    // The entries keep the order of the text: /proc, the stick, /mnt/ntfs, /boot. The check has to
    // stop the test, since index 3 would run past a shorter vector.
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[1].device, (DeviceNumber{8, 17}));
    // Escapes are three octal digits: 040 is 32, a space, and 134 is 92, a backslash.
    EXPECT_EQ(mounts[1].mountPoint, "/media/My Stick\\x");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[3].mountPoint, "/boot");
    EXPECT_EQ(mounts[3].source, "/dev/sda1");

    // The device number matches although the path differs. On the next line no entry has 8:33, its
    // line having been dropped, so the source path decides.
    EXPECT_EQ(FindVolumeMount(mounts, DeviceNumber{8, 17}, "/dev/other"), &mounts[1]);
    EXPECT_EQ(FindVolumeMount(mounts, DeviceNumber{8, 33}, "/dev/sdc1"), &mounts[2]);
    EXPECT_EQ(FindVolumeMount(mounts, DeviceNumber{8, 99}, "/dev/sdz1"), nullptr);
    EXPECT_EQ(FindMountByDevice(mounts, DeviceNumber{0, 55}), &mounts[2]);
}

TEST(MountInfo, EscapesAtTheEndOfAFieldStayLiteral) {
    // Two digits, or none, before the field ends make no complete escape, so the backslash stays.
    const auto mounts = ParseMountInfo("1 1 8:1 / /a\\04 rw - vfat /dev/x\\ rw\n");
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].mountPoint, "/a\\04");
    EXPECT_EQ(mounts[0].source, "/dev/x\\");
}

TEST(SysfsText, NumbersAndDeviceNumbersAcceptOnlyTheirForm) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    };
    // The largest 64-bit value passes and one more must fail rather than wrap to 0. The leading
    // space fails too, so padded text needs TrimSpace first.
    for (const Case& c :
         {Case{"0", true, 0}, Case{"2048", true, 2048},
          Case{"18446744073709551615", true, UINT64_MAX}, Case{"18446744073709551616", false, 0},
          Case{"", false, 0}, Case{"-1", false, 0}, Case{"12a", false, 0}, Case{" 1", false, 0}}) {
        uint64_t value = 0;
        EXPECT_EQ(ParseDecimal(c.text, &value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    DeviceNumber device;
    EXPECT_TRUE(ParseDeviceNumber("259:12", &device));
    EXPECT_EQ(device, (DeviceNumber{259, 12}));
    // 4294967296 is 2^32, one more than a 32-bit major number can hold.
    for (const char* bad : {"8", "8:", ":1", "8:1:2", "4294967296:0", "a:b"})
        EXPECT_FALSE(ParseDeviceNumber(bad, &device)) << bad;
    EXPECT_EQ(TrimSpace(" \t2048\n"), "2048");
    EXPECT_EQ(TrimSpace("\n"), "");
}

TEST(VolumeProbe, PartitionTypesAndFileSystemNames) {
    struct TypeCase {
        const char* entry;
        uint8_t type;
    };
    // 0 is the answer for whatever is not 0x with one or two hex digits, a GPT type GUID included.
    for (const TypeCase& c :
         {TypeCase{"0x7", 7}, TypeCase{"0xc", 12}, TypeCase{"0x0B", 11}, TypeCase{"0xee", 0xEE},
          TypeCase{"", 0}, TypeCase{"0x", 0}, TypeCase{"0x123", 0}, TypeCase{"7", 0},
          TypeCase{"0xg1", 0}, TypeCase{"ebd0a0a2-b9e5-4433-87c0-68b6b72699c7", 0}}) {
        EXPECT_EQ(MbrPartitionTypeOf(c.entry), c.type) << c.entry;
    }
    struct NameCase {
        const char* type;
        const char* version;
        const char* name;
    };
    // The version matters for vfat alone: FAT32 keeps its name, while FAT16 and FAT12 both become
    // FAT.
    for (const NameCase& c : {NameCase{"ntfs", "", "NTFS"}, NameCase{"vfat", "FAT32", "FAT32"},
                              NameCase{"vfat", "FAT16", "FAT"}, NameCase{"vfat", "FAT12", "FAT"},
                              NameCase{"exfat", "1.0", "exFAT"}, NameCase{"ext4", "1.0", "ext4"},
                              NameCase{"", "", ""}}) {
        VolumeProbe probe;
        probe.type = c.type;
        probe.version = c.version;
        EXPECT_EQ(FileSystemNameOf(probe), c.name) << c.type << " " << c.version;
    }
    for (const uint8_t container : {0x05, 0x0F, 0x85})
        EXPECT_TRUE(IsExtendedPartitionType(container));
    EXPECT_FALSE(IsExtendedPartitionType(0x07));
}

}  // namespace
}  // namespace torvane
