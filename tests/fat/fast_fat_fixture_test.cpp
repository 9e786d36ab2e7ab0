// The fast FAT engine on the real FAT12, FAT16 and FAT32 images of tests/fixtures/make_images.sh:
// what a scan lists, what a recovery writes, and that the image itself is never changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fat/fast_fat_recovery.h"
#include "fat_engine_rig.h"
#include "platform/path.h"
#include "results/result_store.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::FatEngineRig;
using testing::FixtureImagePath;
using testing::FixtureManifestPath;
using testing::ListTree;
using testing::PlantedFile;
using testing::ReadManifest;
using testing::Sha256OfFile;

// The modification time make_images.sh gives every planted file (2023-06-15 12:34:56 UTC),
// stored by mtools as local time.
constexpr int64_t kPlantedModificationTime = 1686832496;
// A deleted file whose clusters a newer file took over, so its content cannot match the manifest's
// hash.
constexpr std::string_view kReusedPath = "/Reuse/overwritten.bin";

// What the recover callback saw. lastCode is set only by a call that reaches 100 percent, so read
// it together with finals.
struct Recorded {
    int calls = 0;
    int finals = 0;
    ErrorCode lastCode = 0;
};

// A call is final when progress * scale / 100 is 100, as with progress 100 at scale 100; progress
// 50 gives 50. The user pointer must be a Recorded. Returning 0 lets the copy go on.
int CountRecoverCalls(void* user, int progress, int scale, ErrorCode code, const char*) {
    auto* recorded = static_cast<Recorded*>(user);
    ++recorded->calls;
    if (progress * scale / 100 == 100) {
        ++recorded->finals;
        recorded->lastCode = code;
    }
    return 0;
}

// A deleted entry loses the first byte of its short name, which the engine shows as "!". Names
// that fit 8.3 in lower case get no long name from mtools (case flags only), so they are shown so.
bool IsPlainShortName(std::string_view name) {
    // Only the first dot splits the name, so "a.b.c" has the extension "b.c" and is refused.
    // "logo.png" passes, while "deleted photo.jpg" fails on its space and its length.
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    const auto plain = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(),
                           [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    };
    return !base.empty() && base.size() <= 8 && extension.size() <= 3 &&
           extension.find('.') == std::string_view::npos && plain(base) && plain(extension);
}

// The path under which the engine lists a planted item.
std::string ListedPath(const std::vector<PlantedFile>& manifest, const std::string& path) {
    // Each folder on the path is judged by its own deleted state, not by that of the file at its
    // end, so all deleted paths are collected first.
    std::set<std::string> deleted;
    for (const PlantedFile& planted : manifest) {
        if (planted.deleted)
            deleted.insert(planted.path);
    }
    std::string listed;
    size_t start = 1;
    // Starts after the leading slash and takes one component per turn. At the last one, end is the
    // path's size and start moves past it, which ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        // For "/Old Projects/plan.txt" the prefix "/Old Projects" keeps its name, as it has a
        // space and capitals. The whole path is looked up next, and if it is deleted the result is
        // "/Old Projects/!lan.txt".
        if (deleted.count(path.substr(0, end)) != 0 && IsPlainShortName(component))
            component[0] = '!';
        listed += "/" + component;
        start = end + 1;
    }
    return listed;
}

// A file that cannot be opened reads as an empty string, so callers need another check to tell it
// from an empty file.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The parameter names both an image and its manifest. Each test gets its own fixture object, and
// so a new engine and a new scan.
class FastFatFixtureTest : public ::testing::TestWithParam<std::string> {
  protected:
    // The order matters: the scan needs an open image, and the tree is listed from the scan's
    // records. A fatal failure here keeps the test body from running.
    void SetUp() override {
        image_ = FixtureImagePath(GetParam());
        manifest_ = ReadManifest(FixtureManifestPath(GetParam()));
        ASSERT_EQ(rig_.engine.OpenImage(image_, 'F'), 0);
        ASSERT_EQ(rig_.engine.Scan(""), 0);
        tree_ = ListTree(rig_.engine);
    }
    // A preview gives the whole file in its temporary file, or its start in the buffer.
    void ExpectPreviewMatches(const FoundFile& record, const PlantedFile& planted) {
        // At most 1000 bytes can come back in the buffer: a file of 3000 bytes gives 1000, one of
        // 300 gives 300. A fatal failure leaves only this helper, not the calling test.
        std::vector<uint8_t> buffer(1000);
        std::string path;
        size_t bytes = 0;
        ASSERT_EQ(rig_.engine.ExtractForPreview(&record, &path, buffer, &bytes, nullptr, nullptr),
                  0);
        if (!path.empty()) {
            EXPECT_EQ(fs::path(path).parent_path(), rig_.registry.root());
            EXPECT_EQ(bytes, 0u);
            EXPECT_EQ(Sha256OfFile(path), planted.sha256);
            return;
        }
        // The buffer holds only a start, which the manifest's whole-file hash cannot check, so a
        // full recovery serves as the reference. Every call writes to this same path.
        const fs::path recovered = rig_.temp / "preview-reference";
        ASSERT_EQ(rig_.engine.Recover(&record, recovered, 0), 0);
        const std::string whole = ReadAll(recovered);
        ASSERT_EQ(bytes, std::min<size_t>(whole.size(), buffer.size()));
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(bytes)),
                  whole.substr(0, bytes));
    }

    fs::path image_;
    std::vector<PlantedFile> manifest_;
    FatEngineRig rig_;
    std::map<std::string, testing::ListedItem> tree_;
};

// Scans, recoveries and previews of every listed file, with the image hashed before and after.
TEST_P(FastFatFixtureTest, ListsEveryRecoverableDeletedFileAndRecoversItByteForByte) {
    const std::string imageHash = Sha256OfFile(image_);
    const uint64_t plantedTime = testing::LocalFileTime(kPlantedModificationTime);
    Recorded recorded;
    ASSERT_EQ(rig_.engine.SetCallbacks(nullptr, CountRecoverCalls, &recorded, 100), 0);
    int deletedFiles = 0;
    for (const PlantedFile& planted : manifest_) {
        SCOPED_TRACE(planted.path);
        const auto found = tree_.find(ListedPath(manifest_, planted.path));
        if (!planted.deleted) {
            if (!planted.isFolder) {
                EXPECT_EQ(found, tree_.end()) << "a live file is listed";
            }
            continue;
        }
        ASSERT_NE(found, tree_.end()) << "a deleted item is missing";
        const FoundFile& record = found->second.record;
        EXPECT_EQ(record.isFolder, planted.isFolder ? 1u : 0u);
        EXPECT_EQ(record.engineKind, engine_kind::kFastFat);
        EXPECT_EQ(record.driveLetter, 'F');
        if (planted.isFolder) {
            EXPECT_EQ(record.isDeleted, 1u);
            continue;
        }
        ++deletedFiles;
        EXPECT_EQ(record.size, planted.size);
        EXPECT_EQ(record.writeTime, plantedTime);
        if (planted.reused)
            continue;
        const fs::path target = rig_.temp / "out" / std::to_string(deletedFiles);
        recorded = {};
        EXPECT_EQ(rig_.engine.Recover(&record, target, CountSeparators(target.string())), 0);
        EXPECT_EQ(Sha256OfFile(target), planted.sha256);
        EXPECT_EQ(recorded.finals, 1);
        EXPECT_EQ(recorded.lastCode, 0);
        ExpectPreviewMatches(record, planted);
    }
    EXPECT_GE(deletedFiles, 9);
    EXPECT_EQ(Sha256OfFile(image_), imageHash) << "the engine changed its source image";
}

TEST_P(FastFatFixtureTest, FoldersLeadingToDeletedFilesAreListedAfterTheFiles) {
    // A live folder that only holds live files has no record.
    EXPECT_EQ(tree_.count("/Pictures"), 1u);  // its subfolder holds a deleted picture
    EXPECT_EQ(tree_.count("/Documents/Reports/2023"), 1u);
    for (const auto& [path, item] : tree_) {
        if (!item.record.isFolder)
            continue;
        SCOPED_TRACE(path);
        EXPECT_EQ(item.record.contentOk, 1u);
        // Every folder record is written after the records of the files below it.
        for (const auto& [childPath, child] : tree_) {
            // A prefix test; the added slash keeps "/Doc" from matching "/Documents".
            if (childPath.rfind(path + "/", 0) == 0 && !child.record.isFolder) {
                EXPECT_LT(child.record.recordNumber, item.record.recordNumber) << childPath;
            }
        }
    }
    const auto reports = tree_.find("/Documents/Reports");
    ASSERT_NE(reports, tree_.end());
    EXPECT_EQ(reports->second.record.isDeleted, 0u);
    // Depth counts the folders above an item, so "/Documents" is 0 and its subfolder is 1.
    EXPECT_EQ(reports->second.depth, 1);
    // Each record must appear in the tree under its own path; a hidden record or two sharing a
    // path would make the numbers differ.
    EXPECT_EQ(rig_.engine.GetItemCount(), tree_.size());

    const auto draft = tree_.find("/Documents/Reports/old draft.txt");
    ASSERT_NE(draft, tree_.end());
    std::string folderPath;
    EXPECT_EQ(rig_.engine.GetFolderPath(&draft->second.record, &folderPath), 0);
    // The folder path has no leading slash, ends in one and leaves out the file's own name.
    EXPECT_EQ(folderPath, "Documents/Reports/");
}

TEST_P(FastFatFixtureTest, RecoveringADeletedFolderRecreatesItsTree) {
    const auto folder = tree_.find("/Old Projects");
    ASSERT_NE(folder, tree_.end());
    const fs::path output = rig_.temp / "recovered";
    const fs::path target = output / "Old Projects";
    // The target names the folder itself, but the separators are counted on its parent path.
    ASSERT_EQ(rig_.engine.Recover(&folder->second.record, target, CountSeparators(output.string())),
              0);
    int files = 0;
    for (const PlantedFile& planted : manifest_) {
        if (planted.isFolder || planted.path.rfind("/Old Projects/", 0) != 0)
            continue;
        SCOPED_TRACE(planted.path);
        ++files;
        // substr(1) drops the leading slash. Joining an absolute path would replace the output
        // folder instead of extending it.
        EXPECT_EQ(Sha256OfFile(output / ListedPath(manifest_, planted.path).substr(1)),
                  planted.sha256);
    }
    EXPECT_EQ(files, 4);
    int count = 0;
    EXPECT_EQ(rig_.engine.CountFiles(&folder->second.record, 1, &count), 0);
    EXPECT_EQ(count, 4);
}

TEST_P(FastFatFixtureTest, ReusedFileFollowsTheChainOfTheFileThatTookItsClusters) {
    // The map is keyed by std::string and has no lookup by string_view, hence the conversion.
    const auto reused = tree_.find(std::string(kReusedPath));
    ASSERT_NE(reused, tree_.end());
    const fs::path target = rig_.temp / "reused.bin";
    EXPECT_EQ(rig_.engine.Recover(&reused->second.record, target, 0), 0);
    // The newer /Documents/later.bin took the freed clusters and continued elsewhere; the FAT
    // chain now is its chain, so the copy is the first bytes of later.bin.
    const fs::path later = rig_.temp / "later.bin";
    // mtools reads the live file with its own FAT code, so the reference does not depend on the
    // engine under test.
    const auto mcopy = testing::RunCommand(
        {"mcopy", "-n", "-i", image_.string(), "::/Documents/later.bin", later.string()});
    ASSERT_EQ(mcopy.exitCode, 0);
    const std::string laterBytes = ReadAll(later);
    const std::string recovered = ReadAll(target);
    // The copy's length comes from the deleted entry's size, not from the length of the chain it
    // follows.
    ASSERT_EQ(recovered.size(), reused->second.record.size);
    EXPECT_EQ(recovered, laterBytes.substr(0, recovered.size()));
}

TEST_P(FastFatFixtureTest, EmptyDeletedFileGivesAnEmptyTargetAndOneCallback) {
    const auto empty = tree_.find("/zero deleted.txt");
    ASSERT_NE(empty, tree_.end());
    const fs::path target = rig_.temp / "zero.txt";
    std::ofstream(target) << "an older, longer file at the target";
    Recorded recorded;
    ASSERT_EQ(rig_.engine.SetCallbacks(nullptr, CountRecoverCalls, &recorded, 100), 0);
    EXPECT_EQ(rig_.engine.Recover(&empty->second.record, target, 0), 0);
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.finals, 1);
}

TEST_P(FastFatFixtureTest, ReopenedLogListsTheSameTree) {
    // Shares the registry with the first engine, so the log name of the first scan can be found
    // again.
    CFastFatRecovery reopened(rig_.registry);
    ASSERT_EQ(reopened.OpenImage(image_, 'F'), 0);
    ASSERT_EQ(reopened.Scan(rig_.engine.LogName()), 0);
    const auto again = ListTree(reopened);
    ASSERT_EQ(again.size(), tree_.size());
    for (const auto& [path, item] : tree_) {
        EXPECT_EQ(again.count(path), 1u) << path;
    }
}

TEST_P(FastFatFixtureTest, RootFilesHangUnderTheRootKey) {
    const auto photo = tree_.find("/deleted photo.jpg");
    ASSERT_NE(photo, tree_.end());
    // The walk starts in the root, so its first deleted file is the log's first record.
    EXPECT_EQ(photo->second.record.recordNumber, 1u);
    const FatGeometry& geometry = rig_.engine.Volume().geometry;
    // A FAT32 root is an ordinary cluster chain and is keyed by its first cluster. FAT12 and FAT16
    // keep the root outside the clusters, so its key is 0.
    const uint32_t rootKey = GetParam() == "fat32" ? geometry.rootCluster : 0;
    EXPECT_EQ(rootKey, GetParam() == "fat32" ? 2u : 0u);
    ResultStore log(rig_.registry);
    ASSERT_EQ(log.OpenStore(rig_.engine.LogName()), 0);
    const auto root = log.Relations().find(MakeRelationKey(rootKey, 0));
    ASSERT_NE(root, log.Relations().end());
    // The root's list holds record numbers; 1 is the photo's, as checked above.
    EXPECT_NE(std::find(root->second.begin(), root->second.end(), 1), root->second.end());
}

// Serves both as preview progress and as find callback, and counts calls whatever their percent or
// code. The user pointer must be an int.
int CountPercent(void* user, int, ErrorCode) {
    ++*static_cast<int*>(user);
    return 0;
}

TEST_P(FastFatFixtureTest, PreviewsVideoToTmpAviAndTextIntoTheBuffer) {
    std::vector<uint8_t> buffer(100);
    std::string path = "stale";
    size_t bytes = 12345;
    int calls = 0;
    const auto text = tree_.find("/Documents/Reports/old draft.txt");
    ASSERT_NE(text, tree_.end());
    ASSERT_EQ(rig_.engine.ExtractForPreview(&text->second.record, &path, buffer, &bytes,
                                            CountPercent, &calls),
              0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(bytes, buffer.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 18), "Torvane test file ");
    EXPECT_GE(calls, 1);

    const auto video = tree_.find("/Videos/!uttake.mp4");
    if (GetParam() == "fat12") {
        EXPECT_EQ(video, tree_.end());  // the floppy holds no videos
        return;
    }
    ASSERT_NE(video, tree_.end());
    ASSERT_EQ(rig_.engine.ExtractForPreview(&video->second.record, &path, buffer, &bytes, nullptr,
                                            nullptr),
              0);
    EXPECT_EQ(fs::path(path), rig_.registry.root() / ".tmp.avi");
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(fs::file_size(path), video->second.record.size);
}

TEST_P(FastFatFixtureTest, TypeSearchFindsTheDeletedPictures) {
    int calls = 0;
    ASSERT_EQ(rig_.engine.SetFindCallback(CountPercent, &calls), 0);
    std::vector<FoundFile> pictures;
    ASSERT_EQ(rig_.engine.FindByType("*.bmp|*.gif|*.jpg|*.png", &pictures), 0);
    std::set<std::string> names;
    for (const FoundFile& picture : pictures)
        names.insert(std::string(picture.Name()));
    EXPECT_EQ(names, (std::set<std::string>{"deleted photo.jpg", "gelöscht_画像.jpg", "!ogo.png"}));
    EXPECT_GE(calls, 1);
}

// An added image needs a manifest of the same name and must meet the fixed numbers above, such as
// four files under "/Old Projects".
INSTANTIATE_TEST_SUITE_P(Images, FastFatFixtureTest, ::testing::Values("fat12", "fat16", "fat32"));

}  // namespace
}  // namespace torvane
