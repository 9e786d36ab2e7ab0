// The times and streams the NTFS engines list, on a volume built at test time by
// tests/fixtures/make_ntfs_times_and_streams.sh: files given other modification and access times
// after they were made, then deleted, a deleted folder, a deleted file with two alternate data
// streams, and one with more streams than its record holds (an attribute list puts most of them
// and a non-resident one in extension records).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "ntfs/fast_ntfs_recovery.h"
#include "platform/path.h"
#include "platform/time.h"
#include "results/scan_log_registry.h"
#include "support/engine_tree.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class NtfsChangedVolume : public ::testing::Test {
  protected:
    void SetUp() override {
        before_ = UnixNow();
        ASSERT_EQ(RunCommand({"bash", TORVANE_NTFS_TIMES_STREAMS_SCRIPT, image_.string()}).exitCode,
                  0);
        after_ = UnixNow();
        ASSERT_EQ(engine_.OpenImage(image_, 1001), 0);
        ASSERT_EQ(engine_.Scan(""), 0);
        tree_ = ListTree(engine_);
    }

    TempDir temp_;
    const fs::path image_ = temp_ / "changed.img";
    int64_t before_ = 0;
    int64_t after_ = 0;
    ScanLogRegistry registry_{temp_ / "logs"};
    CFastNtfsRecovery engine_{registry_};
    ListedTree tree_;
};

// The modification and access times come from $STANDARD_INFORMATION, which the change set; the
// creation time stays that of the making; the deleted folder is listed as deleted.
TEST_F(NtfsChangedVolume, FilesChangedAfterTheyWereMadeShowTheirChangedTimes) {
    std::ifstream planted(image_.string() + ".times.tsv");
    std::string line;
    int items = 0;
    while (std::getline(planted, line)) {
        std::istringstream fields(line);
        std::string path, modified, accessed, folder;
        ASSERT_TRUE(std::getline(fields, path, '\t') && std::getline(fields, modified, '\t') &&
                    std::getline(fields, accessed, '\t') && std::getline(fields, folder));
        SCOPED_TRACE(path);
        ++items;
        const auto found = tree_.find(path);
        ASSERT_NE(found, tree_.end());
        const FoundFile& record = found->second.record;
        if (folder == "1") {
            EXPECT_EQ(record.isFolder, 1u);
            EXPECT_EQ(record.isDeleted, 1u);
            continue;
        }
        EXPECT_EQ(record.isDeleted, 1u);
        EXPECT_EQ(record.writeTime, UnixTimeToFileTime(std::stoll(modified)));
        EXPECT_EQ(record.accessTime, UnixTimeToFileTime(std::stoll(accessed)));
        EXPECT_GE(FileTimeToUnixTime(record.creationTime), before_);
        EXPECT_LE(FileTimeToUnixTime(record.creationTime), after_);
    }
    EXPECT_EQ(items, 4);
}

// Each named stream of a deleted file is a file of its own, "file:stream", with its own size and
// data, also where the file's attribute list puts it; a picture kept in a stream is found by its
// type.
TEST_F(NtfsChangedVolume, AlternateDataStreamsAreListedAndRecoveredAsFilesOfTheirOwn) {
    std::ifstream planted(image_.string() + ".streams.tsv");
    std::string line;
    int streams = 0;
    while (std::getline(planted, line)) {
        std::istringstream fields(line);
        std::string path, size, sha256;
        ASSERT_TRUE(std::getline(fields, path, '\t') && std::getline(fields, size, '\t') &&
                    std::getline(fields, sha256));
        SCOPED_TRACE(path);
        ++streams;
        const auto found = tree_.find(path);
        ASSERT_NE(found, tree_.end());
        const FoundFile& record = found->second.record;
        EXPECT_EQ(record.size, std::stoull(size));
        EXPECT_EQ(record.contentOk, 1u);
        const fs::path target = temp_ / "out" / std::to_string(streams);
        ASSERT_EQ(engine_.Recover(&record, target, CountSeparators(target.string())), 0);
        EXPECT_EQ(Sha256OfFile(target), sha256);
    }
    EXPECT_EQ(streams, 28);
    // The files themselves keep their own data.
    ASSERT_EQ(tree_.count("/carrier.txt"), 1u);
    EXPECT_EQ(tree_.at("/carrier.txt").record.size, 20u);
    ASSERT_EQ(tree_.count("/many streams.txt"), 1u);
    EXPECT_EQ(tree_.at("/many streams.txt").record.size, 25u);

    std::vector<FoundFile> pictures;
    ASSERT_EQ(engine_.FindByType("*.png", &pictures), 0);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].Name(), "carrier.txt:hidden.png");
}

}  // namespace
}  // namespace torvane::testing
