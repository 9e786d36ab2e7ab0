// The fast NTFS engine on real volumes made by mkntfs and filled through ntfs-3g
// (tests/fixtures/make_images.sh): what it lists must match the manifest, and what it copies out
// must be byte-identical to what was planted.
#include <array>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/preview_output.h"
#include "ntfs/fast_ntfs_recovery.h"
#include "ntfs/ntfs_test_util.h"
#include "platform/path.h"
#include "platform/time.h"
#include "results/scan_log_registry.h"
#include "support/fixture_manifest.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

// The modification time make_images.sh gives every planted file (2023-06-15 12:34:56 UTC).
constexpr int64_t kPlantedModificationTime = 1686832496;

class FastNtfsImageTest : public ::testing::TestWithParam<std::string_view> {
  protected:
    void SetUp() override {
        image_ = FixtureImagePath(GetParam());
        manifest_ = ReadManifest(FixtureManifestPath(GetParam()));
        imageHash_ = Sha256OfFile(image_);
        // The file clock has its own epoch; going through the system clock gives Unix seconds,
        // which can be compared with the times of the listed items.
        imageTime_ =
            std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(fs::last_write_time(image_)).time_since_epoch())
                .count();
        ASSERT_EQ(engine_.OpenImage(image_, 1001), 0);
    }
    void TearDown() override {
        // Scanning, recovering and previewing only ever read the source.
        EXPECT_EQ(Sha256OfFile(image_), imageHash_);
    }

    static int CountProgress(void* user, int progress, int, int, uint64_t, uint64_t, uint64_t,
                             int) {
        static_cast<std::vector<int>*>(user)->push_back(progress);
        return 0;
    }

    void ScanAll() {
        ASSERT_EQ(engine_.SetCallbacks(&CountProgress, nullptr, &progress_, 100), 0);
        ASSERT_EQ(engine_.Scan(""), 0);
        ASSERT_FALSE(progress_.empty());
        EXPECT_EQ(progress_.back(), 100);
        tree_ = ListTree(engine_);
    }

    fs::path image_;
    std::vector<PlantedFile> manifest_;
    std::string imageHash_;
    int64_t imageTime_ = 0;
    // The order of these three members matters: the log folder lies in `dir_`, and the engine is
    // built on the registry. They are destroyed in reverse, so the engine goes first and the
    // folder last.
    TempDir dir_;
    ScanLogRegistry registry_{dir_ / "logs"};
    CFastNtfsRecovery engine_{registry_};
    std::vector<int> progress_;
    ListedTree tree_;
};

// Where a planted file is listed: under its folders, except inside /Gone, whose MFT record the
// builder had reused by a new file: those hang below a "LostFolder<n>" placeholder.
const FoundFile* FindListed(const ListedTree& tree, const std::string& path) {
    const std::string lostParent = "/Gone/";
    if (path.rfind(lostParent, 0) != 0) {
        const auto found = tree.find(path);
        return found == tree.end() ? nullptr : &found->second.record;
    }
    // The number is not known beforehand, so the path becomes a pattern: "/Gone/inner.txt" matches
    // "/LostFolder37/inner.txt". `regex_match` needs the whole listed path to fit, so an item
    // deeper down does not count.
    const std::regex lost("/LostFolder[0-9]+/" + path.substr(lostParent.size()));
    for (const auto& [listed, item] : tree)
        if (std::regex_match(listed, lost))
            return &item.record;
    return nullptr;
}

TEST_P(FastNtfsImageTest, ListsEveryDeletedFileUnderItsFoldersAndRecoversItIntact) {
    ScanAll();
    const fs::path out = dir_ / "out";
    int checked = 0;
    for (const PlantedFile& planted : manifest_) {
        if (planted.isFolder || !planted.deleted || planted.reused)
            continue;
        SCOPED_TRACE(planted.path);
        const FoundFile* found = FindListed(tree_, planted.path);
        ASSERT_NE(found, nullptr) << "not listed";
        const FoundFile& item = *found;
        EXPECT_EQ(item.isFolder, 0u);
        EXPECT_EQ(item.size, planted.size);
        EXPECT_EQ(item.engineKind, 0u);
        EXPECT_EQ(item.driveLetter, 1001);
        EXPECT_GE(item.locator, 12u);
        // The modification time is the one the builder gave every file after writing it; the
        // creation time is that of the file's making while the image was built.
        const int64_t written = FileTimeToUnixTime(item.writeTime);
        EXPECT_EQ(written, kPlantedModificationTime);
        const int64_t created = FileTimeToUnixTime(item.creationTime);
        EXPECT_LE(created, imageTime_ + 60);
        EXPECT_GE(created, imageTime_ - 3600);
        EXPECT_GE(FileTimeToUnixTime(item.accessTime), written);

        const fs::path target = out / std::to_string(checked);
        CallbackLog log;
        ASSERT_EQ(engine_.SetCallbacks(nullptr, &CallbackLog::Recover, &log, 100), 0);
        ASSERT_EQ(engine_.Recover(&item, target, CountSeparators(out.string())), 0);
        EXPECT_EQ(Sha256OfFile(target), planted.sha256);
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(log.calls.back().progress, 100);
        EXPECT_EQ(log.calls.back().code, 0);
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

TEST_P(FastNtfsImageTest, PutsAFileWhoseFolderRecordWasReusedUnderALostFolder) {
    ScanAll();
    const FoundFile* inner = FindListed(tree_, "/Gone/inner.txt");
    ASSERT_NE(inner, nullptr);
    std::string path;
    ASSERT_EQ(engine_.GetFolderPath(inner, &path), 0);
    ASSERT_EQ(path.rfind("LostFolder", 0), 0u);
    // "LostFolder" has 10 characters and the path ends in a slash, so 11 characters are not
    // digits. "LostFolder37/" has 13, which leaves the 2 characters from index 10: "37".
    const std::string number = path.substr(10, path.size() - 11);
    const FoundFile& placeholder = tree_.at("/LostFolder" + number).record;
    EXPECT_EQ(placeholder.isFolder, 1u);
    EXPECT_EQ(placeholder.clusterSize, kPlaceholderClusterSize);
    EXPECT_EQ(std::to_string(placeholder.locator), number);
    // The record now holds the live file written after /Gone was deleted.
    std::vector<uint8_t> record(engine_.volume().recordSize());
    // The locator of the placeholder is the MFT record number of the lost folder, so it leads to
    // the record that was reused.
    ASSERT_EQ(engine_.volume().LoadRecord(engine_.volume().MftRecordToSector(placeholder.locator),
                                          record),
              0);
    // Equality, not a bit test: the record must be in use and must not carry the directory flag
    // any more.
    EXPECT_EQ(RecordFlags(record), mft::kFlagInUse);
}

TEST_P(FastNtfsImageTest, RecoversAFragmentedDeletedFile) {
    ScanAll();
    const FoundFile& item = tree_.at("/Fragments/deleted.bin").record;
    std::vector<MftExtent> extents;
    ASSERT_EQ(engine_.volume().FindAttributeRuns(item.entrySector, mft::kData, &extents), 0);
    // 200 pieces written in turn: a run list longer than a 512-byte sector. With 64 KiB clusters
    // ntfs-3g hands out some neighbouring clusters together, which leaves fewer runs.
    EXPECT_GE(extents.size(), GetParam() == "ntfs64k" ? 50u : 150u);
    const fs::path target = dir_ / "fragmented.bin";
    ASSERT_EQ(engine_.Recover(&item, target, 0), 0);
    for (const PlantedFile& planted : manifest_)
        if (planted.path == "/Fragments/deleted.bin") {
            EXPECT_EQ(Sha256OfFile(target), planted.sha256);
        }
}

TEST_P(FastNtfsImageTest, ListsNoLiveFileAndNoSystemRecord) {
    ScanAll();
    std::set<uint32_t> deletedFiles;  // record numbers of the deleted planted files
    // A live planted file that is wrongly listed stays out of the set, so the loop below fails on
    // it.
    for (const PlantedFile& planted : manifest_) {
        if (const FoundFile* item = FindListed(tree_, planted.path); item && planted.deleted)
            deletedFiles.insert(item->recordNumber);
    }
    for (const auto& [path, listed] : tree_) {
        SCOPED_TRACE(path);
        const FoundFile& item = listed.record;
        // Placeholders stand for folders whose record now belongs to something else, so the checks
        // on records do not apply to them.
        if (item.clusterSize == kPlaceholderClusterSize)
            continue;
        EXPECT_GE(item.locator, 12u);
        // Folders are exempt, since a folder may be listed just to show where a deleted file lay.
        if (!item.isFolder) {
            EXPECT_EQ(deletedFiles.count(item.recordNumber), 1u) << "not a deleted planted file";
        }
    }
    // The engine's own count includes the placeholders, as the tree does.
    EXPECT_EQ(engine_.GetItemCount(), tree_.size());
}

TEST_P(FastNtfsImageTest, RecoversADeletedFolderTreeAndReopensTheLog) {
    ScanAll();
    const auto folder = tree_.find("/Temp/build cache");
    ASSERT_NE(folder, tree_.end());
    const fs::path out = dir_ / "out";
    // "build cache" lies two levels down; the base count makes its copy's depth come out as 2.
    ASSERT_EQ(engine_.Recover(&folder->second.record, out / "build cache",
                              CountSeparators(out.string()) - 1),
              0);
    int count = 0;
    for (const PlantedFile& planted : manifest_) {
        // The slash at the end of the prefix limits this to what lies inside the folder.
        if (planted.isFolder || planted.path.rfind("/Temp/build cache/", 0) != 0)
            continue;
        // Takes off "/Temp/" with its leading slash: "/Temp/build cache/x" becomes "build
        // cache/x". Appending a path that still began with a slash would replace `out` instead of
        // extending it.
        const fs::path copy = out / planted.path.substr(std::string("/Temp/").size());
        ASSERT_TRUE(fs::exists(copy)) << copy;
        EXPECT_EQ(Sha256OfFile(copy), planted.sha256) << planted.path;
        ++count;
    }
    EXPECT_EQ(count, 3);
    int files = 0;
    // The 2 is the depth of "/Temp/build cache" below the root.
    EXPECT_EQ(engine_.CountFiles(&folder->second.record, 2, &files), 0);
    EXPECT_EQ(files, 3);
    std::string path;
    EXPECT_EQ(
        engine_.GetFolderPath(&tree_.at("/Temp/build cache/objects/a1b2c3.bin").record, &path), 0);
    EXPECT_EQ(path, "Temp/build cache/objects/");

    // A second engine reopening the log lists the same tree without reading the disk.
    const std::string logName = FindLogFile("Fast_", fs::path(registry_.CurrentLogFolder()));
    ASSERT_EQ(logName.rfind("Fast_0_", 0), 0u) << logName;
    CFastNtfsRecovery reopened(registry_);
    // This engine was never given the image, so the log is its only source for the tree.
    ASSERT_EQ(reopened.Scan(logName), 0);
    EXPECT_EQ(ListTree(reopened).size(), tree_.size());
}

TEST_P(FastNtfsImageTest, PreviewsAPictureIntoTheTempFileAndTextIntoTheBuffer) {
    ScanAll();
    const PlantedFile* photo = nullptr;
    for (const PlantedFile& planted : manifest_)
        if (planted.path == "/Pictures/deleted holiday.jpg")
            photo = &planted;
    ASSERT_NE(photo, nullptr);
    std::string path;
    size_t count = 0;
    std::array<uint8_t, 64> small{};
    // `count` goes in as the size of the buffer and comes back as the number of bytes put there.
    // It is 0 for the picture, whose contents go to the file named by `path`.
    count = small.size();
    ASSERT_EQ(engine_.ExtractForPreview(&tree_.at(photo->path).record, &path, small, &count,
                                        nullptr, nullptr),
              0);
    EXPECT_EQ(path, (registry_.root() / kPreviewPictureFile).string());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Sha256OfFile(path), photo->sha256);

    const FoundFile& text = tree_.at("/tiny deleted.txt").record;
    // The first call left 0 here, so the capacity has to be set again. The text then fills all 64
    // bytes.
    count = small.size();
    ASSERT_EQ(engine_.ExtractForPreview(&text, &path, small, &count, nullptr, nullptr), 0);
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(std::string(small.begin(), small.begin() + 18), "Torvane test file ");
}

TEST_P(FastNtfsImageTest, FreeRunsCoverDeletedDataButNotTheMft) {
    ScanAll();
    // The map has to be built before the free extents can be walked.
    ASSERT_EQ(engine_.BuildAllocationMap(), 0);
    MftVolume& volume = engine_.volume();
    const uint64_t spc = static_cast<uint64_t>(volume.geometry().sectorsPerCluster);
    // Free sectors by walking NextFreeExtent as the deep engine does.
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    uint64_t position = 0;
    uint64_t length = 0;
    while (true) {
        // `position` is both input and output: the call moves it to the start of the next free run
        // at or after it. After a run at 100 of length 8, the search goes on from 108. A length of
        // 0 means that no run is left, while the return value stays 1.
        ASSERT_EQ(engine_.NextFreeExtent(&position, &length), 1);
        if (length == 0)
            break;
        runs.push_back({position, position + length});
        position += length;
    }
    ASSERT_FALSE(runs.empty());
    // Runs are half-open: a run from 100 to 108 holds sectors 100 to 107.
    const auto isFree = [&](uint64_t sector) {
        for (const auto& [begin, end] : runs)
            if (sector >= begin && sector < end)
                return true;
        return false;
    };
    // In an NTFS run list each delta is relative to the run before it, and the first one counts
    // from cluster 0. So the first delta is a cluster number as it stands: 500 at 8 sectors per
    // cluster is sector 4000 of the volume.
    const auto firstDataSector = [&](const FoundFile& item) {
        std::vector<MftExtent> extents;
        EXPECT_EQ(volume.FindAttributeRuns(item.entrySector, 0x80, &extents), 0);
        return extents.empty() ? 0 : static_cast<uint64_t>(extents[0].delta) * spc;
    };
    EXPECT_TRUE(isFree(firstDataSector(tree_.at("/secret.bin").record)));
    // The MFT itself is in use.
    EXPECT_FALSE(isFree(volume.MftSector() - volume.partitionStart()));
}

// The values are the names of the fixture images and also the endings of the test names, for which
// GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RealImages, FastNtfsImageTest,
                         ::testing::Values("ntfs512", "ntfs4k", "ntfs64k"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
}  // namespace torvane::testing
