// The lost-directory engine on a real FAT32 volume that was quick-formatted: mkfs.fat and
// mtools make the volume, mkfs.fat formats it again, and the sweep finds the old folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "disk/fat_directory_entry.h"
#include "fat/entry_name.h"
#include "fat/professional_fat_recovery.h"
#include "platform/binary.h"
#include "professional_fat_rig.h"
#include "support/engine_tree.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::FileContents;
using testing::PlannedItem;

// FAT32 needs 65525 clusters at least: 80 MiB of 1 KiB clusters.
constexpr uint32_t kVolumeKib = 81920;
constexpr uint32_t kSectorsPerCluster = 2;
constexpr char kSplitName[] = "a name that needs three parts.txt";

std::vector<PlannedItem> Plan() {
    std::vector<PlannedItem> plan = {
        {"/Root file.txt", false, FileContents(1, 3000)},
        {"/Docs", true, {}},
        {"/Docs/a long file name number one.txt", false, FileContents(2, 10000)},
        {"/Docs/SHORT.BIN", false, FileContents(3, 5000)},
        {"/Docs/Empty", true, {}},
        {"/Docs/Inner Folder", true, {}},
        {"/Docs/Inner Folder/deep file with long name.dat", false, FileContents(4, 20000)},
        {"/Split", true, {}},
    };
    // Twelve one-entry names after "." and "..", so that the long name of the next file starts
    // two entries before the end of the folder's first sector.
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".TXT";
        plan.push_back({"/Split/" + name, false, FileContents(10 + i, 100)});
    }
    plan.push_back({std::string("/Split/") + kSplitName, false, FileContents(30, 3000)});
    // In /Long the same name starts two entries before the end of the folder's first cluster
    // and goes on in its second cluster, which holds more files in both of its sectors.
    plan.push_back({"/Long", true, {}});
    for (int i = 1; i <= 48; ++i) {
        const std::string name = (i <= 28 ? "F" : "G") + std::to_string(100 + i) + ".TXT";
        if (i == 29)
            plan.push_back({std::string("/Long/") + kSplitName, false, FileContents(31, 3000)});
        plan.push_back({"/Long/" + name, false, FileContents(40 + i, 100)});
    }
    return plan;
}

// Where the old files are expected below the folder that replaces each lost top-level folder,
// given the cluster of each top-level folder ("/Docs" -> its cluster).
std::map<std::string, std::vector<uint8_t>> ExpectedFiles(
    const std::map<std::string, uint32_t>& topFolders) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const PlannedItem& item : Plan()) {
        if (item.isFolder || item.path.rfind("/Root", 0) == 0)
            continue;
        std::string path = item.path;
        std::string name = path.substr(path.rfind('/') + 1);
        // Short names without a long name come back lowered.
        if (name == "SHORT.BIN" || name.rfind(".TXT") != std::string::npos)
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        path = path.substr(0, path.rfind('/') + 1) + name;
        const size_t topEnd = path.find('/', 1);
        path = "/LostFolder" + std::to_string(topFolders.at(path.substr(0, topEnd))) +
               path.substr(topEnd);
        files[path] = item.contents;
    }
    return files;
}

struct Geometry {
    uint64_t dataStart = 0;
    uint32_t sectorsPerCluster = 0;
    uint64_t ClusterSector(uint32_t cluster) const {
        return dataStart + uint64_t{cluster - 2} * sectorsPerCluster;
    }
};

std::vector<uint8_t> ReadSectorOf(const fs::path& image, uint64_t lba) {
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(lba * 512));
    std::vector<uint8_t> sector(512);
    in.read(reinterpret_cast<char*>(sector.data()), 512);
    return sector;
}

// The index of the short entry `shortName` in a sector.
size_t EntryIndex(const std::vector<uint8_t>& sector, std::string_view shortName) {
    for (size_t index = 0; index < 16; ++index) {
        const auto name = FatEntry(sector, index).ShortName();
        if (std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) == shortName)
            return index;
    }
    ADD_FAILURE() << shortName << " not found";
    return 0;
}

class ProfessionalFatVolumeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new testing::TempDir;
        image_ = *folder_ / "volume.img";
        if (!testing::MakeFatVolume(image_, kVolumeKib, 32, kSectorsPerCluster, Plan()))
            return;
        const auto boot = ReadSectorOf(image_, 0);
        geometry_.sectorsPerCluster = LoadU8(boot, 0x0D);
        geometry_.dataStart =
            LoadLe16(boot, 0x0E) + uint64_t{LoadU8(boot, 0x10)} * LoadLe32(boot, 0x24);
        const auto root = ReadSectorOf(image_, geometry_.ClusterSector(2));
        docs_ = FatEntry(root, EntryIndex(root, "DOCS       ")).FirstCluster();
        split_ = FatEntry(root, EntryIndex(root, "SPLIT      ")).FirstCluster();
        long_ = FatEntry(root, EntryIndex(root, "LONG       ")).FirstCluster();
        splitStart_ = ReadSectorOf(image_, geometry_.ClusterSector(split_));
        splitNext_ = ReadSectorOf(image_, geometry_.ClusterSector(split_) + 1);
        longEnd_ = ReadSectorOf(image_, geometry_.ClusterSector(long_) + kSectorsPerCluster - 1);
        // The FAT still says where the second cluster of /Long lies.
        const auto fat = ReadSectorOf(image_, LoadLe16(boot, 0x0E) + long_ * 4 / 512);
        const uint32_t longNext = LoadLe32(fat, long_ * 4 % 512) & 0x0FFFFFFF;
        longNext_ = ReadSectorOf(image_, geometry_.ClusterSector(longNext));
        formatted_ = testing::QuickFormatFat32(image_, kSectorsPerCluster);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(formatted_) << "mkfs.fat or mtools failed"; }

    // A copy of the quick-formatted volume for this test to patch.
    fs::path CopyOfVolume(const testing::ProFatRig& rig) const {
        const fs::path copy = rig.temp / "volume.img";
        fs::copy_file(image_, copy);
        return copy;
    }

    // Lists the engine's tree and checks that every expected file is in it with its contents.
    void ExpectFilesRecovered(testing::ProFatRig& rig) {
        const auto tree = testing::ListTree(rig.engine);
        const auto expected =
            ExpectedFiles({{"/Docs", docs_}, {"/Split", split_}, {"/Long", long_}});
        for (const auto& [path, contents] : expected) {
            SCOPED_TRACE(path);
            const auto found = tree.find(path);
            ASSERT_NE(found, tree.end());
            const FoundFile& record = found->second.record;
            EXPECT_EQ(record.engineKind, engine_kind::kProfessionalFat);
            EXPECT_EQ(record.size, contents.size());
            const fs::path target = rig.temp / "out" / "file";
            ASSERT_EQ(rig.engine.Recover(&record, target, 0), 0);
            EXPECT_EQ(testing::ReadWholeFile(target), contents);
        }
    }

    static testing::TempDir* folder_;
    static fs::path image_;
    static bool formatted_;
    static Geometry geometry_;
    static uint32_t docs_;
    static uint32_t split_;
    static uint32_t long_;
    static std::vector<uint8_t> splitStart_;
    static std::vector<uint8_t> splitNext_;
    static std::vector<uint8_t> longEnd_;
    static std::vector<uint8_t> longNext_;
};

testing::TempDir* ProfessionalFatVolumeTest::folder_ = nullptr;
fs::path ProfessionalFatVolumeTest::image_;
bool ProfessionalFatVolumeTest::formatted_ = false;
Geometry ProfessionalFatVolumeTest::geometry_;
uint32_t ProfessionalFatVolumeTest::docs_ = 0;
uint32_t ProfessionalFatVolumeTest::split_ = 0;
uint32_t ProfessionalFatVolumeTest::long_ = 0;
std::vector<uint8_t> ProfessionalFatVolumeTest::splitStart_;
std::vector<uint8_t> ProfessionalFatVolumeTest::splitNext_;
std::vector<uint8_t> ProfessionalFatVolumeTest::longEnd_;
std::vector<uint8_t> ProfessionalFatVolumeTest::longNext_;

// The new boot sector gives the layout; the old folders come back with their names and files,
// the top-level folders, whose entries the new root folder wiped, as "LostFolder<cluster>".
TEST_F(ProfessionalFatVolumeTest, QuickFormattedVolumeGivesBackItsFolders) {
    // The long name of the last file in /Split is cut by the end of the folder's first sector,
    // the one in /Long by the end of its first cluster.
    ASSERT_TRUE(FatEntry(splitStart_, 15).IsLongName());
    ASSERT_TRUE(FatEntry(splitNext_, 0).IsLongName());
    ASSERT_TRUE(FatEntry(longEnd_, 15).IsLongName());
    ASSERT_TRUE(FatEntry(longNext_, 0).IsLongName());

    testing::ProFatRig rig;
    testing::SweepImage(rig, image_);
    ASSERT_FALSE(rig.engine.Layouts().empty());
    EXPECT_EQ(rig.engine.Layouts()[0],
              (FatLayout{kSectorsPerCluster, static_cast<uint32_t>(geometry_.dataStart), 0}));
    EXPECT_NE(rig.engine.LogName().find("Pro_Fat_0_"), std::string::npos);
    ExpectFilesRecovered(rig);

    const auto tree = testing::ListTree(rig.engine);
    for (const char* folder : {"/Inner Folder", "/Empty"}) {
        const auto found = tree.find("/LostFolder" + std::to_string(docs_) + folder);
        ASSERT_NE(found, tree.end()) << folder;
        EXPECT_EQ(found->second.record.isFolder, 1u) << folder;
    }
    EXPECT_EQ(tree.count("/Root file.txt"), 0u) << "its entry was in the wiped root folder";
}

// Without any boot sector the layout is solved from two directory starts; the files of the
// folder met first wait for it and are written once it exists.
TEST_F(ProfessionalFatVolumeTest, LayoutIsSolvedWithoutABootSector) {
    testing::ProFatRig rig;
    const fs::path image = CopyOfVolume(rig);
    testing::PatchFile(image, 0, std::vector<uint8_t>(32 * 512, 0));  // boot sector and backup
    testing::SweepImage(rig, image);
    ASSERT_FALSE(rig.engine.Layouts().empty());
    EXPECT_EQ(rig.engine.Layouts()[0],
              (FatLayout{kSectorsPerCluster, static_cast<uint32_t>(geometry_.dataStart), 0}));
    ExpectFilesRecovered(rig);
}

// A folder whose own entry was overwritten is still listed, as "LostFolder<cluster>", below the
// folder its ".." entry names.
TEST_F(ProfessionalFatVolumeTest, FolderWithoutItsEntryBecomesALostFolder) {
    testing::ProFatRig rig;
    const fs::path image = CopyOfVolume(rig);
    const uint64_t docsStart = geometry_.ClusterSector(docs_);
    const auto docs = ReadSectorOf(image, docsStart);
    const size_t shortEntry = EntryIndex(docs, "INNERF~1   ");
    const uint32_t inner = FatEntry(docs, shortEntry).FirstCluster();
    // The entry of "Inner Folder" and its long-name part are the last entries of /Docs.
    testing::PatchFile(image, docsStart * 512 + (shortEntry - 1) * 32, std::vector<uint8_t>(64, 0));
    testing::SweepImage(rig, image);
    const auto tree = testing::ListTree(rig.engine);
    const std::string lost = "/LostFolder" + std::to_string(docs_) + "/LostFolder" +
                             std::to_string(inner) + "/deep file with long name.dat";
    ASSERT_EQ(tree.count(lost), 1u);
    EXPECT_EQ(tree.count("/LostFolder" + std::to_string(docs_) + "/Inner Folder"), 0u);
}

// When the sector holding the first parts of a long name is gone, the rest of the name at the
// top of the next sector names nothing: the file is listed under its short name.
TEST_F(ProfessionalFatVolumeTest, RestOfALongNameGivesWayToTheShortName) {
    testing::ProFatRig rig;
    const fs::path image = CopyOfVolume(rig);
    // Entries 14 and 15 of /Split, the first parts of the long name, become the folder's end.
    testing::PatchFile(image, geometry_.ClusterSector(split_) * 512 + 14 * 32,
                       std::vector<uint8_t>(64, 0));
    testing::SweepImage(rig, image);
    const auto tree = testing::ListTree(rig.engine);
    const std::string folder = "/LostFolder" + std::to_string(split_) + "/";
    const std::string shortName = ShortEntryName(FatEntry(splitNext_, 1), true);
    ASSERT_EQ(tree.count(folder + shortName), 1u) << shortName;
    // The first 13 characters, which the part at the top of the sector holds.
    EXPECT_EQ(tree.count(folder + "a name that n"), 0u);
}

// A quick format with another cluster size moves the data area: the new boot sector's layout
// also puts a cluster on the first sector of the old root folder, which no "." entry marks.
// The layout the old folders give must read it, so that its files, the long-named one too,
// come back from their own clusters at the root.
TEST(ProfessionalFatReformatTest, OldRootFolderIsReadWithTheOldLayout) {
    testing::ProFatRig rig;
    const fs::path image = rig.temp / "reformatted.img";
    const std::vector<PlannedItem> plan = {
        {"/A long name in the old root folder.txt", false, FileContents(50, 6000)},
        {"/NOTES.TXT", false, FileContents(51, 700)},
        {"/Folder", true, {}},
        {"/Folder/inner file.bin", false, FileContents(52, 4000)},
        {"/Folder/Sub", true, {}},
        {"/Folder/Sub/deeper.dat", false, FileContents(53, 2500)},
    };
    ASSERT_TRUE(testing::MakeFatVolume(image, kVolumeKib, 32, 1, plan));
    const auto oldBoot = ReadSectorOf(image, 0);
    const uint32_t oldDataStart =
        LoadLe16(oldBoot, 0x0E) + LoadU8(oldBoot, 0x10) * LoadLe32(oldBoot, 0x24);
    ASSERT_TRUE(testing::QuickFormatFat32(image, 2));
    const auto newBoot = ReadSectorOf(image, 0);
    const uint32_t newDataStart =
        LoadLe16(newBoot, 0x0E) + LoadU8(newBoot, 0x10) * LoadLe32(newBoot, 0x24);
    // The new layout places a cluster where the old root folder begins.
    ASSERT_LT(newDataStart, oldDataStart);
    ASSERT_EQ((oldDataStart - newDataStart) % 2, 0u);

    testing::SweepImage(rig, image);
    const auto& layouts = rig.engine.Layouts();
    EXPECT_NE(std::find(layouts.begin(), layouts.end(), FatLayout{1, oldDataStart, 0}),
              layouts.end());
    const auto tree = testing::ListTree(rig.engine);
    for (const PlannedItem& item : plan) {
        if (item.isFolder)
            continue;
        SCOPED_TRACE(item.path);
        std::string path = item.path;
        if (path == "/NOTES.TXT")
            path = "/notes.txt";
        const auto found = tree.find(path);
        ASSERT_NE(found, tree.end());
        const fs::path target = rig.temp / "out" / "file";
        ASSERT_EQ(rig.engine.Recover(&found->second.record, target, 0), 0);
        EXPECT_EQ(testing::ReadWholeFile(target), item.contents);
    }
}

// Volumes whose own boot sector gives the layout. On FAT12/16 the root folder lies before the
// data area, as large as the boot sector's entry count says (7 sectors on the floppy, not the 32
// of a volume without a boot sector): its files are listed at the root and its folders keep
// their names. A volume of 4096-byte sectors in an image has its layout counted in the sweep's
// 512-byte sectors.
TEST(ProfessionalFatSmallVolumeTest, FilesOfVolumesLaidOutByTheirOwnBootSector) {
    struct Case {
        const char* image;
        uint32_t kib;
        int fatBits;
        std::vector<std::string> mkfsOptions;
        uint32_t sweepSectorsPerCluster;
    };
    const Case cases[] = {
        {"floppy.img", 1440, 12, {"-r", "112"}, 1},
        {"fat16-4k.img", 20480, 16, {"-S", "4096"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        testing::ProFatRig rig;
        const fs::path image = rig.temp / c.image;
        const auto rootFile = FileContents(42, 9000);
        const auto innerFile = FileContents(43, 5000);
        ASSERT_TRUE(testing::MakeFatVolume(image, c.kib, c.fatBits, 1,
                                           {{"/Root file.txt", false, rootFile},
                                            {"/Folder", true, {}},
                                            {"/Folder/inner.bin", false, innerFile}},
                                           c.mkfsOptions));
        testing::SweepImage(rig, image);
        ASSERT_FALSE(rig.engine.Layouts().empty());
        EXPECT_EQ(rig.engine.Layouts().front().sectorsPerCluster, c.sweepSectorsPerCluster);
        const auto tree = testing::ListTree(rig.engine);
        for (const auto& [path, contents] :
             {std::pair{std::string("/Root file.txt"), rootFile},
              std::pair{std::string("/Folder/inner.bin"), innerFile}}) {
            SCOPED_TRACE(path);
            const auto found = tree.find(path);
            ASSERT_NE(found, tree.end());
            const fs::path target = rig.temp / "out" / "file";
            ASSERT_EQ(rig.engine.Recover(&found->second.record, target, 0), 0);
            EXPECT_EQ(testing::ReadWholeFile(target), contents);
        }
    }
}

}  // namespace
}  // namespace torvane
