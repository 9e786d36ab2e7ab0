// The FAT32 search for the high half of a deleted file's first cluster, on a copy of the real
// FAT32 image whose deleted picture was moved above cluster 65535.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fat/fast_fat_recovery.h"
#include "fat_engine_rig.h"
#include "support/fixture_manifest.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::FatEngineRig;
using testing::ListTree;

constexpr std::string_view kPhoto = "/deleted photo.jpg";

std::vector<char> ReadImage(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteImage(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PlantedHash(std::string_view path) {
    for (const auto& planted : testing::ReadManifest(testing::FixtureManifestPath("fat32"))) {
        if (planted.path == path)
            return planted.sha256;
    }
    return {};
}

TEST(FastFatHighHalfTest, DeletedPictureAboveCluster65535IsFoundByItsContent) {
    const fs::path original = testing::FixtureImagePath("fat32");
    FatEngineRig first;
    ASSERT_EQ(first.engine.OpenImage(original, 'F'), 0);
    ASSERT_EQ(first.engine.Scan(""), 0);
    const auto tree = ListTree(first.engine);
    ASSERT_EQ(tree.count(std::string(kPhoto)), 1u);
    const FoundFile photo = tree.at(std::string(kPhoto)).record;
    const FatVolume& volume = first.engine.Volume();
    const uint32_t low = photo.locator;
    ASSERT_LT(low, 65536u);
    const uint32_t moved = 65536 + low;
    const uint64_t clusters = (photo.size + photo.clusterSize - 1) / photo.clusterSize;
    ASSERT_LE(moved + clusters, volume.geometry.lastCluster);

    // The entry keeps its low half and a high half of 0; the data now lives at 65536 + low, and
    // the first sector at the low half alone no longer looks like a picture.
    std::vector<char> bytes = ReadImage(original);
    const auto offsetOf = [&](uint32_t cluster) {
        return static_cast<size_t>(volume.ClusterLba(cluster) * 512);
    };
    const size_t length = static_cast<size_t>(clusters * photo.clusterSize);
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(offsetOf(low)), length,
                bytes.begin() + static_cast<ptrdiff_t>(offsetOf(moved)));
    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(offsetOf(low)), 512, 0);

    struct Case {
        std::string what;
        bool pictureThere;
        uint32_t expectedCluster;
    };
    for (const Case& c : {Case{"moved picture", true, moved}, Case{"no picture", false, low}}) {
        SCOPED_TRACE(c.what);
        if (!c.pictureThere)
            std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(offsetOf(moved)), 512, 0);
        FatEngineRig rig;
        const fs::path patched = rig.temp / "fat32-moved.img";
        WriteImage(patched, bytes);
        ASSERT_EQ(rig.engine.OpenImage(patched, 'F'), 0);
        ASSERT_EQ(rig.engine.Scan(""), 0);
        const auto found = ListTree(rig.engine);
        const auto item = found.find(std::string(kPhoto));
        if (!c.pictureThere) {
            // No candidate passes the picture test: the low half stays, and the picture whose
            // content disagrees with its extension is hidden from listings.
            EXPECT_EQ(item, found.end());
            // It is the log's first record, as the first deleted file of the root.
            const std::vector<char> log =
                ReadImage(fs::path(rig.registry.CurrentLogFolder()) / rig.engine.LogName());
            ASSERT_GE(log.size(), kFoundFileSize);
            const FoundFile record = DecodeFoundFile(std::span<const uint8_t, kFoundFileSize>(
                reinterpret_cast<const uint8_t*>(log.data()), kFoundFileSize));
            EXPECT_EQ(record.Name(), kPhoto.substr(1));
            EXPECT_EQ(record.locator, c.expectedCluster);
            EXPECT_EQ(record.contentOk, 0u);
            continue;
        }
        ASSERT_NE(item, found.end());
        EXPECT_EQ(item->second.record.locator, c.expectedCluster);
        EXPECT_EQ(item->second.record.contentOk, 1u);
        const fs::path target = rig.temp / "photo.jpg";
        ASSERT_EQ(rig.engine.Recover(&item->second.record, target, 0), 0);
        EXPECT_EQ(testing::Sha256OfFile(target), PlantedHash(kPhoto));
    }
}

TEST(FastFatHighHalfTest, DeletedFolderAboveCluster65535IsFoundByItsDotEntries) {
    const fs::path original = testing::FixtureImagePath("fat32");
    FatEngineRig first;
    ASSERT_EQ(first.engine.OpenImage(original, 'F'), 0);
    ASSERT_EQ(first.engine.Scan(""), 0);
    const auto tree = ListTree(first.engine);
    ASSERT_EQ(tree.count("/Old Projects"), 1u);
    const uint32_t low = tree.at("/Old Projects").record.locator;
    ASSERT_LT(low, 65536u);
    const uint32_t moved = 65536 + low;
    const FatVolume& volume = first.engine.Volume();
    ASSERT_LE(moved + 1, volume.geometry.lastCluster);

    // Move the folder's one cluster up, with its "." entry naming the new place, and clear the
    // old one. The folder's entry in the root keeps a high half of 0.
    std::vector<char> bytes = ReadImage(original);
    const size_t from = static_cast<size_t>(volume.ClusterLba(low) * 512);
    const size_t to = static_cast<size_t>(volume.ClusterLba(moved) * 512);
    const size_t clusterBytes = volume.geometry.ClusterBytes();
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(from), clusterBytes,
                bytes.begin() + static_cast<ptrdiff_t>(to));
    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(from), clusterBytes, 0);
    ASSERT_EQ(bytes[to], '.');
    bytes[to + 0x14] = 1;  // the "." entry's high half

    FatEngineRig rig;
    const fs::path patched = rig.temp / "fat32-moved-folder.img";
    WriteImage(patched, bytes);
    ASSERT_EQ(rig.engine.OpenImage(patched, 'F'), 0);
    ASSERT_EQ(rig.engine.Scan(""), 0);
    const auto found = ListTree(rig.engine);
    ASSERT_EQ(found.count("/Old Projects"), 1u);
    EXPECT_EQ(found.at("/Old Projects").record.locator, moved);
    const auto plan = found.find("/Old Projects/!lan.txt");
    ASSERT_NE(plan, found.end());
    const fs::path target = rig.temp / "plan.txt";
    ASSERT_EQ(rig.engine.Recover(&plan->second.record, target, 0), 0);
    EXPECT_EQ(testing::Sha256OfFile(target), PlantedHash("/Old Projects/plan.txt"));
}

}  // namespace
}  // namespace torvane
