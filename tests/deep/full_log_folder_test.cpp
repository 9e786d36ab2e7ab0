// Scans whose logs cannot be written: the scan-log root, or a deep scan's log folder, on a tiny
// tmpfs that runs full (ENOSPC fails the writes even for root). The scan fails with the disk-full
// error instead of reporting success over logs that lost records, and a deep scan never registers
// a finished scan or a position its logs do not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "deep/deep_scan_rig.h"
#include "deep/engine_factory.h"
#include "results/log_names.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::DeepScanRig;
using testing::ProgressCall;
using testing::ProgressRecorder;

// The fast engines write their log at the end of their scan: a log that cannot take the records
// fails the scan.
TEST(FullLogFolderTest, FastScanIntoAFullLogFolderFails) {
    for (const std::string_view name : {"fat32", "ntfs512"}) {
        SCOPED_TRACE(name);
        DeepScanRig rig;
        testing::TmpfsMount full(rig.temp() / "full", "4k");
        if (!full.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs (root is needed)";
        ScanLogRegistry registry(full.folder() / "ScanLog");
        ASSERT_EQ(registry.StartNewLogFolder(), 0);
        EngineRequest request;
        request.registry = &registry;
        EngineOutcome outcome;
        const std::unique_ptr<IFileRecoveryParse> engine =
            CreateEngineForImage(testing::FixtureImagePath(name), 1001, request, &outcome);
        ASSERT_TRUE(engine);
        ASSERT_EQ(outcome.openError, 0);
        EXPECT_EQ(engine->Scan(""), err::kDiskFull);
        // The records that could not be written are missing from the log: listings say so.
        std::vector<FoundFile> root;
        EXPECT_EQ(engine->ListChildren(nullptr, 0, &root), err::kDiskFull);
    }
}

// Checkpoints as often as the sweep takes them: the failing flush stops the sweep on the spot.
// Checkpoints far apart: the sweep reaches its end and the flush there fails.
struct SweepCase {
    const char* name;
    std::chrono::milliseconds interval;
    bool stopsInTheSweep;
};

constexpr SweepCase kSweepCases[] = {{"every piece", std::chrono::milliseconds(0), true},
                                     {"default interval", kDefaultCheckpointInterval, false}};

// A deep scan of `image` with the registry over `root`, which fails as the case says: with the
// disk-full error and without 100 %. Returns the scan's log folder.
std::string ExpectScanFailsFull(const fs::path& root, const fs::path& image, const SweepCase& c,
                                bool resuming) {
    ScanLogRegistry registry(root);
    CProfessionalRecovery engine(registry);
    EXPECT_EQ(engine.OpenImage(image, 1001), 0);
    EXPECT_EQ(engine.FastEngine(), nullptr);
    EXPECT_EQ(engine.Resuming(), resuming);
    engine.SetCheckpointInterval(c.interval);
    ProgressRecorder progress;
    EXPECT_EQ(engine.SetCallbacks(ProgressRecorder::Callback, nullptr, &progress, 100), 0);
    EXPECT_EQ(engine.Scan(""), err::kDiskFull);

    const auto& calls = progress.calls;
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                             [](const ProgressCall& call) { return call.scale == 100; }));
    if (!calls.empty()) {
        const ProgressCall& last = calls.back();
        if (c.stopsInTheSweep)
            EXPECT_LT(last.done, last.total);
        else
            EXPECT_EQ(last.done, last.total);
    }
    return registry.CurrentLogFolder();
}

// The registry over `root`, as the next process reads it, holds no finished scan and no position
// whose records the lost-record engine's log does not hold.
void ExpectNoPositionPastTheLogs(const fs::path& root, const std::string& logFolder) {
    const ScanLogRegistry reloaded(root);
    ASSERT_LE(reloaded.entries().size(), 1u);
    for (const ResumeEntry& entry : reloaded.entries()) {
        EXPECT_EQ(entry.logFolder, logFolder);
        EXPECT_NE(entry.sweep.extentLength, 0u) << "a finished scan is registered";
        const std::string log = FindLogFile(kProNtfsLogPrefix, logFolder);
        ASSERT_FALSE(log.empty());
        EXPECT_LE(entry.sweep.itemsFound, fs::file_size(fs::path(logFolder) / log) / kFoundFileSize)
            << "the registered position counts records its log does not hold";
    }
}

// The whole scan-log root on the full file system, the registry included.
TEST(FullLogFolderTest, DeepScanIntoAFullScanLogRootFails) {
    for (const SweepCase& c : kSweepCases) {
        SCOPED_TRACE(c.name);
        DeepScanRig rig;
        const fs::path image = testing::WriteImageOfFileRecords(rig.temp() / "records.img");
        testing::TmpfsMount full(rig.temp() / "full", "64k");
        if (!full.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs (root is needed)";
        const fs::path root = full.folder() / "ScanLog";
        const std::string logFolder = ExpectScanFailsFull(root, image, c, false);
        ExpectNoPositionPastTheLogs(root, logFolder);
    }
}

// Only the log folder of a resumed scan on the full file system, mounted over it in a roomy one:
// its registry can still be written, so a position registered after a failed flush would show.
TEST(FullLogFolderTest, ResumedDeepScanWhoseLogsRunFullRegistersNoPositionPastThem) {
    struct CancelFirstSweepCall {
        static int Callback(void*, int, int scale, int, uint64_t, uint64_t, uint64_t, int) {
            return scale == 90 ? RESULT_CANCELLED : err::kSuccess;
        }
    };
    for (const SweepCase& c : kSweepCases) {
        SCOPED_TRACE(c.name);
        DeepScanRig rig;
        const fs::path image = testing::WriteImageOfFileRecords(rig.temp() / "records.img");
        testing::TmpfsMount roomy(rig.temp() / "roomy", "16m");
        if (!roomy.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs (root is needed)";
        const fs::path root = roomy.folder() / "ScanLog";
        std::string logFolder;
        {
            ScanLogRegistry registry(root);
            CProfessionalRecovery engine(registry);
            ASSERT_EQ(engine.OpenImage(image, 1001), 0);
            ASSERT_EQ(engine.SetCallbacks(CancelFirstSweepCall::Callback, nullptr, nullptr, 100),
                      0);
            ASSERT_EQ(engine.Scan(""), RESULT_CANCELLED);
            logFolder = registry.CurrentLogFolder();
        }
        // The logs move onto a tmpfs mounted over their folder.
        const fs::path saved = rig.temp() / "saved";
        fs::copy(logFolder, saved, fs::copy_options::recursive);
        testing::TmpfsMount full(logFolder, "64k");
        ASSERT_TRUE(full.mounted());
        fs::copy(saved, logFolder, fs::copy_options::recursive);

        EXPECT_EQ(ExpectScanFailsFull(root, image, c, true), logFolder);
        ExpectNoPositionPastTheLogs(root, logFolder);
    }
}

}  // namespace
}  // namespace torvane
