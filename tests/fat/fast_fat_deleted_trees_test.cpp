// The fast FAT engine on FAT32 volumes that tests/fixtures/fat_deleted_trees.py builds at test
// time: nested trees removed with mdeltree (folders of many clusters, one tree written over by a
// later one) and deleted files that lie in fragments between live files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "deep/professional_recovery.h"
#include "fat_engine_rig.h"
#include "platform/path.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::FatEngineRig;
using testing::PlantedFile;

// Builds one volume of the script into `folder`; the manifest lies beside it.
fs::path BuildVolume(const testing::TempDir& folder, const std::vector<std::string>& arguments) {
    const fs::path image = folder / (arguments[0] + ".img");
    std::vector<std::string> argv = {"python3", TORVANE_FAT_TREES_SCRIPT, arguments[0],
                                     image.string()};
    argv.insert(argv.end(), arguments.begin() + 1, arguments.end());
    const testing::CommandResult built = testing::RunCommand(argv);
    EXPECT_EQ(built.exitCode, 0) << "fat_deleted_trees.py " << arguments[0] << " failed";
    return image;
}

fs::path ManifestOf(const fs::path& image) {
    return fs::path(image).replace_extension(".manifest.tsv");
}

class DeletedFatVolumes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new testing::TempDir;
        trees_ = BuildVolume(*folder_, {"trees", "1500"});
        fragmented_ = BuildVolume(*folder_, {"fragmented"});
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // Scans `image` and checks that every deleted file the manifest still calls intact is listed
    // under its own path, with its size and its bytes, and that nothing else is listed: no path
    // the volume never held, and no file twice.
    void ExpectEveryDeletedFileOnceAndWhole(const fs::path& image, size_t atLeast) {
        FatEngineRig rig;
        ASSERT_EQ(rig.engine.OpenImage(image, 'F'), 0);
        ASSERT_EQ(rig.engine.Scan(""), 0);
        const testing::ListedTree tree = testing::ListTree(rig.engine);
        // Each record has a path of its own: a file listed twice would give fewer paths.
        EXPECT_EQ(tree.size(), rig.engine.GetItemCount());

        // Deleted items, and the live folders that lead to them.
        std::set<std::string> listable;
        std::set<std::string> deletedFolders;
        size_t intact = 0;
        for (const PlantedFile& file : testing::ReadManifest(ManifestOf(image))) {
            if (file.isFolder || file.deleted)
                listable.insert(file.path);
            if (file.isFolder && file.deleted)
                deletedFolders.insert(file.path);
            if (file.isFolder || !file.deleted || file.reused)
                continue;
            SCOPED_TRACE(file.path);
            const auto found = tree.find(file.path);
            ASSERT_NE(found, tree.end()) << "a deleted file is missing";
            EXPECT_EQ(found->second.record.size, file.size);
            const fs::path target = rig.temp / "out" / std::to_string(intact++);
            EXPECT_EQ(
                rig.engine.Recover(&found->second.record, target, CountSeparators(target.string())),
                0);
            EXPECT_EQ(testing::Sha256OfFile(target), file.sha256);
        }
        EXPECT_GE(intact, atLeast);
        for (const auto& [path, item] : tree) {
            EXPECT_EQ(listable.count(path), 1u) << path << " is listed but was never there";
            if (item.record.isFolder) {
                EXPECT_EQ(item.record.isDeleted, deletedFolders.count(path)) << path;
            }
        }
    }

    static testing::TempDir* folder_;
    static fs::path trees_;
    static fs::path fragmented_;
};

testing::TempDir* DeletedFatVolumes::folder_ = nullptr;
fs::path DeletedFatVolumes::trees_;
fs::path DeletedFatVolumes::fragmented_;

// Folders of many clusters lose the chain that linked their clusters; their subfolders' clusters
// lie between, and a later tree took the clusters of the first one removed.
TEST_F(DeletedFatVolumes, RemovedTreesAreListedWholeEachFileOnceUnderItsOwnFolder) {
    ExpectEveryDeletedFileOnceAndWhole(trees_, 500);
}

// The deleted files' runs pass over clusters that live files written before and after them hold.
TEST_F(DeletedFatVolumes, FragmentedDeletedFilesComeBackWhole) {
    ExpectEveryDeletedFileOnceAndWhole(fragmented_, 4);
}

// The deep scan sweeps the free clusters, where the removed folders lie: the lost-directory search
// must not list their files a second time (under a LostFolder, or each further cluster of a folder
// as a folder of its own), and a search gives each file once.
TEST_F(DeletedFatVolumes, DeepScanGivesEachFileOfTheRemovedTreesOnce) {
    testing::TempDir temp;
    ScanLogRegistry registry(temp / "ScanLog");
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    CProfessionalRecovery engine(registry);
    ASSERT_EQ(engine.OpenImage(trees_, 1001), 0);
    ASSERT_EQ(engine.Scan(""), 0);
    std::vector<FoundFile> found;
    ASSERT_EQ(engine.FindByType("*.jpg|*.png|*.txt|*.bin", &found), 0);
    // Planted names are unique; carved files are named after their sector.
    std::map<std::string, std::vector<std::string>> pathsByName;
    for (const FoundFile& file : found) {
        std::string folder;
        EXPECT_EQ(engine.GetFolderPath(&file, &folder), 0);
        pathsByName[std::string(file.Name())].push_back("/" + folder + std::string(file.Name()));
    }
    // The folder tree shows them once as well.
    std::map<std::string, std::vector<std::string>> treePathsByName;
    for (const auto& [path, item] : testing::ListTree(engine))
        treePathsByName[fs::path(path).filename().string()].push_back(path);
    size_t intact = 0;
    for (const PlantedFile& file : testing::ReadManifest(ManifestOf(trees_))) {
        if (file.isFolder || !file.deleted || file.reused)
            continue;
        ++intact;
        const std::string name = fs::path(file.path).filename().string();
        EXPECT_EQ(pathsByName[name], std::vector<std::string>{file.path});
        EXPECT_EQ(treePathsByName[name], std::vector<std::string>{file.path});
    }
    EXPECT_GE(intact, 500u);
}

// Deleted files whose names became the same ("aaa.txt" and "baa.txt" both read "!aa.txt"), two of
// them also empty with the same times, stay four records in the deep scan's listing and search.
TEST(DeletedFatNamesakes, EntriesOfOneFolderThatShareANameStaySeparateRecords) {
    testing::TempDir temp;
    const std::string image = (temp / "namesakes.img").string();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"aaa.txt", "one"}, {"baa.txt", "two2"}, {"caa.txt", ""}, {"daa.txt", ""}};
    ASSERT_EQ(
        testing::RunCommand({"mkfs.fat", "-C", "-F", "32", "-S", "512", "-s", "1", image, "40000"})
            .exitCode,
        0);
    ASSERT_EQ(testing::RunCommand({"mmd", "-i", image, "::/Dir"}).exitCode, 0);
    for (const auto& [name, text] : files) {
        const fs::path local = temp / name;
        std::ofstream(local) << text;
        ASSERT_EQ(
            testing::RunCommand({"mcopy", "-i", image, local.string(), "::/Dir/" + name}).exitCode,
            0);
    }
    for (const auto& [name, text] : files)
        ASSERT_EQ(testing::RunCommand({"mdel", "-i", image, "::/Dir/" + name}).exitCode, 0);

    ScanLogRegistry registry(temp / "ScanLog");
    ASSERT_EQ(registry.StartNewLogFolder(), 0);
    CProfessionalRecovery engine(registry);
    ASSERT_EQ(engine.OpenImage(image, 1001), 0);
    ASSERT_EQ(engine.Scan(""), 0);
    const testing::ListedTree tree = testing::ListTree(engine);
    ASSERT_EQ(tree.count("/Dir"), 1u);
    std::vector<FoundFile> children;
    ASSERT_EQ(engine.ListChildren(&tree.at("/Dir").record, 1, &children), 0);
    std::multiset<uint64_t> sizes;
    for (const FoundFile& child : children) {
        EXPECT_EQ(child.Name(), "!aa.txt");
        sizes.insert(child.size);
    }
    EXPECT_EQ(sizes, (std::multiset<uint64_t>{0, 0, 3, 4}));
    std::vector<FoundFile> found;
    ASSERT_EQ(engine.FindByType("*.txt", &found), 0);
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [](const FoundFile& f) { return f.Name() == "!aa.txt"; }),
              4);
}

}  // namespace
}  // namespace torvane
