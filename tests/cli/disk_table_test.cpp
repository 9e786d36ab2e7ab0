// The disk list of `torvane-cli disks` on a fake sysfs tree: which disks it shows, and the SOURCE
// it names for each kind of record.
#include "cli/disk_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "cli/size_text.h"
#include "disk/fake_disk_tree.h"

namespace torvane::cli {
namespace {

using testing::FakeDiskTree;

constexpr uint64_t kCylinder = 255 * 63;

// sda, internal: one NTFS volume. sdb, on a USB bus: an unmounted FAT32 volume and an
// unpartitioned tail. sdc, removable: nothing recognisable, so one whole-disk record.
void BuildMachine(FakeDiskTree& tree) {
    tree.AddDisk("sda", kCylinder * 100)
        .AddPartition("sda", "sda1", 1, 2048, kCylinder * 100 - 2048)
        .SetProbe("sda1", {{"TYPE", "ntfs"}, {"LABEL", "System"}, {"PART_ENTRY_TYPE", "0x7"}});
    tree.AddDisk("sdb", kCylinder * 10,
                 "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/"
                 "block/sdb")
        .AddPartition("sdb", "sdb1", 1, 2048, 81920)
        .SetProbe("sdb1", {{"TYPE", "vfat"},
                           {"VERSION", "FAT32"},
                           {"LABEL", "STICK\x1b[2J"},
                           {"PART_ENTRY_TYPE", "0xc"}});
    tree.AddDisk("sdc", 40000, {}, /*removable=*/true).SetProbe("sdc", {});
}

std::string Written(const DiskEnumerator& disks, bool all, bool json, size_t* count) {
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    *count = WriteDiskList(disks, all, json, out);
    std::fclose(out);
    std::string result(text, length);
    std::free(text);
    return result;
}

TEST(DiskTableTest, ListsExternalDisksUnlessAllAreAsked) {
    FakeDiskTree tree;
    BuildMachine(tree);
    DiskEnumerator disks(tree.root(), testing::MakeFakeProber(tree.root()));
    ASSERT_EQ(disks.Enumerate(), 1);
    const std::string node = (tree.root() / "dev").string();
    const std::string tail = "disk:1:83968:" + std::to_string(kCylinder * 10 - 83968);

    size_t count = 0;
    std::string text = Written(disks, false, false, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(text.find("disk:0"), std::string::npos) << text;
    EXPECT_NE(
        text.find("disk:1  " + node + "/sdb  78.44 MiB, 160650 sectors of 512 bytes, external"),
        std::string::npos)
        << text;
    // Used and free space of a volume are known only while it is mounted; a label from the disk
    // cannot move the cursor.
    EXPECT_TRUE(std::regex_search(
        text,
        std::regex(
            "/sdb1 +1 +2048 +81920 +0x0c W95 FAT32 \\(LBA\\) +FAT32 +STICK\\?\\[2J +- +40\\.00 "
            "MiB +- +-\n")))
        << text;
    EXPECT_TRUE(
        std::regex_search(text, std::regex(tail + " +- +83968 +76682 +- +\\(unpartitioned\\)")))
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("disk:2 +- +0 +40000 +- +\\(whole disk\\)")))
        << text;

    text = Written(disks, true, false, &count);
    EXPECT_EQ(count, 4u);
    EXPECT_NE(text.find("disk:0  " + node + "/sda"), std::string::npos) << text;
    EXPECT_NE(text.find(", internal"), std::string::npos) << text;

    text = Written(disks, false, true, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_NE(text.find("{\"disk\":1,\"diskDevice\":\"" + node +
                        "/sdb\",\"external\":true,"
                        "\"position\":2,\"kind\":\"volume\",\"source\":\"" +
                        node + "/sdb1\",\"device\":\"" + node +
                        "/sdb1\",\"partition\":1,\"partitionType\":11,\"storedType\":12,"
                        "\"typeGuid\":null,\"typeName\":\"W95 FAT32 (LBA)\","
                        "\"probeProblem\":null,\"ambiguous\":null,\"start\":2048,"
                        "\"sectors\":81920,\"sectorSize\":512,\"fileSystem\":\"FAT32\","
                        "\"label\":\"STICK\\u001b[2J\",\"mountPoint\":null,"
                        "\"totalBytes\":41943040,\"usedBytes\":null,\"freeBytes\":null}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"kind\":\"unpartitioned\",\"source\":\"" + tail + "\",\"device\":null"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"kind\":\"disk\",\"source\":\"disk:2\""), std::string::npos) << text;
}

TEST(DiskTableTest, AMachineWithoutExternalDisksListsNothing) {
    FakeDiskTree tree;
    tree.AddDisk("sda", kCylinder * 100)
        .AddPartition("sda", "sda1", 1, 2048, 4096)
        .SetProbe("sda1", {{"TYPE", "ntfs"}});
    DiskEnumerator disks(tree.root(), testing::MakeFakeProber(tree.root()));
    ASSERT_EQ(disks.Enumerate(), 1);
    size_t count = 0;
    EXPECT_EQ(Written(disks, false, false, &count), "");
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Written(disks, false, true, &count), "");
}

// Binary units from their first whole unit on; two decimals are rounded, so a byte short of
// 1 GiB reads 1024.00 MiB.
TEST(SizeTextTest, UsesTheLargestWholeBinaryUnit) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},
        {(uint64_t{1} << 20) - 1, "1024.00 KiB"},
        {(uint64_t{1} << 30) - 1, "1024.00 MiB"},
        {3221225472, "3.00 GiB"},
        {uint64_t{1} << 40, "1.00 TiB"},
        {~uint64_t{0}, "16777216.00 TiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace torvane::cli
