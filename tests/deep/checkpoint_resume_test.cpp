// What a deep scan leaves when it is stopped from outside: a process killed after a checkpoint,
// a power cut that takes back what was never made durable, an image cut short while it is
// swept. The image is 2048 deleted MFT records, so that the logs spill many append buffers
// between checkpoints.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "deep/deep_scan_rig.h"
#include "results/log_names.h"
#include "results/result_store.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::DeepScanRig;
using testing::Inventory;

// Bytes of the main files of the sweep's logs in `folder`.
uint64_t SweptLogBytes(const fs::path& folder) {
    uint64_t bytes = 0;
    for (const std::string_view prefix : {kProFatLogPrefix, kProNtfsLogPrefix, kFileTypeLogPrefix})
        bytes += fs::file_size(folder / FindLogFile(prefix, folder));
    return bytes;
}

struct Reference {
    Inventory inventory;
    uint64_t items = 0;
    uint64_t logBytes = 0;
};

Reference Uninterrupted(const fs::path& image) {
    DeepScanRig rig;
    auto engine = rig.OpenImage(image);
    EXPECT_EQ(engine->Scan(""), 0);
    return {testing::TakeInventory(*engine), engine->GetItemCount(),
            SweptLogBytes(rig.registry().CurrentLogFolder())};
}

// Records written after the last checkpoint are cut off when the scan resumes: the resumed
// scan's logs and count are an uninterrupted scan's, whether the kill came just after a
// checkpoint or long after the only one, at the start of the sweep.
TEST(DeepCheckpointTest, KilledScanResumesWithoutWritingAnyRecordTwice) {
    for (const auto interval :
         {std::chrono::milliseconds(0), std::chrono::milliseconds(3'600'000)}) {
        SCOPED_TRACE(interval.count());
        DeepScanRig rig;
        const fs::path image = testing::WriteImageOfFileRecords(rig.temp() / "records.img");
        const Reference reference = Uninterrupted(image);
        ASSERT_GE(reference.items, 2048u);
        testing::KillHalfWay(rig, image, interval, false);

        auto engine = rig.OpenImage(image);
        ASSERT_TRUE(engine->Resuming());
        ASSERT_EQ(engine->Scan(""), 0);
        testing::ExpectSameInventory(testing::TakeInventory(*engine), reference.inventory);
        EXPECT_EQ(engine->GetItemCount(), reference.items);
        EXPECT_EQ(SweptLogBytes(rig.registry().CurrentLogFolder()), reference.logBytes);
        ASSERT_EQ(rig.registry().entries().size(), 1u);
        EXPECT_EQ(rig.registry().entries().front().sweep.itemsFound, reference.items);
    }
}

// Killed right after a checkpoint, wherever it lands: the lost-directory part's folders, layouts
// and kept sectors from before the position come back with the resumed scan, which shows what an
// uninterrupted one shows.
TEST(DeepCheckpointTest, ScanKilledRightAfterACheckpointResumesToTheSameItems) {
    const struct {
        std::string_view fixture;
        uint64_t killFrom;  // swept sectors
    } cases[] = {{"fat32", 62425}, {"fat32", 62681}, {"fat16", 4096}, {"fat16", 32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " from " + std::to_string(c.killFrom));
        DeepScanRig rig;
        const fs::path image = rig.CopyFixture(c.fixture);
        const Reference reference = Uninterrupted(image);
        const uint64_t killedAt = testing::KillAfterCheckpointFrom(rig, image, c.killFrom);
        EXPECT_GE(killedAt, c.killFrom);

        auto engine = rig.OpenImage(image);
        ASSERT_TRUE(engine->Resuming());
        ASSERT_EQ(engine->Scan(""), 0);
        testing::ExpectSameInventory(testing::TakeInventory(*engine), reference.inventory);
        EXPECT_EQ(engine->GetItemCount(), reference.items);
    }
}

// A power cut after a kill: the logs end where they were last made durable, the checkpoint's
// counts, and the scan resumes from it. Logs shorter than that (records the registry counts but
// that never reached the disk) cannot be resumed from the registered position: the scan starts
// over. Either way it shows what an uninterrupted scan shows.
TEST(DeepCheckpointTest, LogsCutBackByAPowerCutResumeOrStartOver) {
    for (const bool shorterThanRegistered : {false, true}) {
        SCOPED_TRACE(shorterThanRegistered ? "shorter than registered" : "as registered");
        DeepScanRig rig;
        const fs::path image = testing::WriteImageOfFileRecords(rig.temp() / "records.img");
        const Reference reference = Uninterrupted(image);
        testing::KillHalfWay(rig, image, std::chrono::milliseconds(0), true);

        const ResumeEntry entry = rig.registry().entries().front();
        ASSERT_GT(entry.sweep.sectorsDone, 0u);
        bool countsKept = false;
        const std::optional<CheckpointCounts> counts =
            FindCheckpoint(entry.logFolder, entry.sweep, &countsKept);
        ASSERT_TRUE(counts.has_value());
        ASSERT_GE(counts->ntfsRecords, 2u);
        const fs::path ntfsLog =
            fs::path(entry.logFolder) / FindLogFile(kProNtfsLogPrefix, entry.logFolder);
        ASSERT_GE(fs::file_size(ntfsLog), counts->ntfsRecords * kFoundFileSize);
        const uint64_t kept = shorterThanRegistered ? counts->ntfsRecords / 2 : counts->ntfsRecords;
        fs::resize_file(ntfsLog, kept * kFoundFileSize);

        auto engine = rig.OpenImage(image);
        EXPECT_EQ(engine->Resuming(), !shorterThanRegistered);
        ASSERT_EQ(engine->Scan(""), 0);
        testing::ExpectSameInventory(testing::TakeInventory(*engine), reference.inventory);
        EXPECT_EQ(engine->GetItemCount(), reference.items);
        EXPECT_EQ(SweptLogBytes(rig.registry().CurrentLogFolder()), reference.logBytes);
    }
}

// The image is cut short a quarter of the way through the sweep: the scan ends with
// err::kMediaChanged instead of taking the missing sectors for swept ones, and its logs stay
// with what was found, registered no further than before the cut.
TEST(DeepCheckpointTest, ImageCutShortDuringTheSweepEndsTheScanAndKeepsItsLogs) {
    DeepScanRig rig;
    const fs::path image = testing::WriteImageOfFileRecords(rig.temp() / "records.img");
    auto engine = rig.OpenImage(image);
    engine->SetCheckpointInterval(std::chrono::milliseconds(0));
    struct Cutter {
        fs::path image;
        bool cut = false;
        bool finished = false;
        static int Callback(void* user, int progress, int scale, int, uint64_t done, uint64_t total,
                            uint64_t, int) {
            auto* self = static_cast<Cutter*>(user);
            if (scale == 90 && done * 4 >= total && !self->cut) {
                fs::resize_file(self->image, fs::file_size(self->image) / 3);
                self->cut = true;
            }
            self->finished = self->finished || (scale == 100 && progress == 100);
            return 0;
        }
    } cutter{image};
    ASSERT_EQ(engine->SetCallbacks(Cutter::Callback, nullptr, &cutter, 100), 0);
    EXPECT_EQ(engine->Scan(""), err::kMediaChanged);
    EXPECT_TRUE(cutter.cut);
    EXPECT_FALSE(cutter.finished);

    const std::string folder = rig.registry().CurrentLogFolder();
    EXPECT_GT(fs::file_size(fs::path(folder) / FindLogFile(kProNtfsLogPrefix, folder)), 0u);
    EXPECT_GT(engine->GetItemCount(), 0u);
    ASSERT_EQ(rig.registry().entries().size(), 1u);
    const ResumeEntry& entry = rig.registry().entries().front();
    EXPECT_EQ(entry.logFolder, folder);
    EXPECT_NE(entry.sweep.extentLength, 0u);
    EXPECT_LT(entry.sweep.sectorsDone * 3, entry.sectorCount);
}

}  // namespace
}  // namespace torvane
