// The times the NTFS engines list, on a volume built at test time by
// tests/fixtures/make_ntfs_times.sh: files given other modification and access times after they
// were made, then deleted, and a deleted folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "ntfs/fast_ntfs_recovery.h"
#include "platform/time.h"
#include "results/scan_log_registry.h"
#include "support/engine_tree.h"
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

// The modification and access times come from $STANDARD_INFORMATION, which the change set; the
// creation time stays that of the making; the deleted folder is listed as deleted.
TEST(NtfsTimesTest, FilesChangedAfterTheyWereMadeShowTheirChangedTimes) {
    TempDir temp;
    const fs::path image = temp / "times.img";
    const int64_t before = UnixNow();
    ASSERT_EQ(RunCommand({"bash", TORVANE_NTFS_TIMES_SCRIPT, image.string()}).exitCode, 0);
    const int64_t after = UnixNow();

    ScanLogRegistry registry(temp / "logs");
    CFastNtfsRecovery engine(registry);
    ASSERT_EQ(engine.OpenImage(image, 1001), 0);
    ASSERT_EQ(engine.Scan(""), 0);
    const ListedTree tree = ListTree(engine);

    std::ifstream planted(image.string() + ".times.tsv");
    std::string line;
    int items = 0;
    while (std::getline(planted, line)) {
        std::istringstream fields(line);
        std::string path, modified, accessed, folder;
        ASSERT_TRUE(std::getline(fields, path, '\t') && std::getline(fields, modified, '\t') &&
                    std::getline(fields, accessed, '\t') && std::getline(fields, folder));
        SCOPED_TRACE(path);
        ++items;
        const auto found = tree.find(path);
        ASSERT_NE(found, tree.end());
        const FoundFile& record = found->second.record;
        if (folder == "1") {
            EXPECT_EQ(record.isFolder, 1u);
            EXPECT_EQ(record.isDeleted, 1u);
            continue;
        }
        EXPECT_EQ(record.isDeleted, 1u);
        EXPECT_EQ(record.writeTime, UnixTimeToFileTime(std::stoll(modified)));
        EXPECT_EQ(record.accessTime, UnixTimeToFileTime(std::stoll(accessed)));
        EXPECT_GE(FileTimeToUnixTime(record.creationTime), before);
        EXPECT_LE(FileTimeToUnixTime(record.creationTime), after);
    }
    EXPECT_EQ(items, 4);
}

}  // namespace
}  // namespace torvane::testing
