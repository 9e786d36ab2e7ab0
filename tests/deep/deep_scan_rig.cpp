#include "deep/deep_scan_rig.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <thread>

#include "ntfs/ntfs_builder.h"
#include "support/fixture_manifest.h"
#include "support/synthetic_image.h"

namespace torvane::testing {

namespace {

// Kills its process (SIGKILL) half way through the sweep; with `afterMidSweepCheckpoint`, not
// before a position past the start has been registered; with `afterCheckpointFrom`, at the first
// progress call at or past that many swept sectors whose position was registered just before it.
// The sweep takes a checkpoint no more often than 20 times what one costs: a pause after each
// piece lets such gaps pass.
struct Killer {
    std::filesystem::path registryRoot;
    bool afterMidSweepCheckpoint = false;
    std::optional<uint64_t> afterCheckpointFrom;

    static int Callback(void* user, int, int scale, int, uint64_t done, uint64_t total, uint64_t,
                        int) {
        const auto* self = static_cast<const Killer*>(user);
        if (scale != 90)
            return 0;
        if (self->afterCheckpointFrom) {
            if (done < *self->afterCheckpointFrom)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const ScanLogRegistry registry(self->registryRoot);
            if (registry.entries().empty() || registry.entries().front().sweep.sectorsDone != done)
                return 0;
        } else if (self->afterMidSweepCheckpoint) {
            // Paused from the start, so that the gaps pass even where syncing is slow.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (done * 2 < total)
                return 0;
            const ScanLogRegistry registry(self->registryRoot);
            if (registry.entries().empty() || registry.entries().front().sweep.sectorsDone == 0)
                return 0;
        } else if (done * 2 < total) {
            return 0;
        }
        raise(SIGKILL);
        return 0;
    }
};

// A child process sweeps `image` with checkpoints `interval` apart until `killer` kills it; the
// registry is then reloaded.
void SweepUntilKilled(DeepScanRig& rig, const std::filesystem::path& image,
                      std::chrono::milliseconds interval, Killer killer) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ScanLogRegistry registry(rig.temp() / "ScanLog");
        CProfessionalRecovery engine(registry);
        if (engine.OpenImage(image, 1001) != err::kSuccess)
            _exit(2);
        engine.SetCheckpointInterval(interval);
        StoreCallbacks(engine, Killer::Callback, nullptr, &killer, 100);
        _exit(engine.Scan("") == err::kSuccess ? 1 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    rig.Reload();
    ASSERT_EQ(rig.registry().entries().size(), 1u);
}

}  // namespace

int ProgressRecorder::Callback(void* user, int progress, int scale, int /*secondsLeft*/,
                               uint64_t done, uint64_t total, uint64_t /*found*/,
                               int /*reserved*/) {
    auto* self = static_cast<ProgressRecorder*>(user);
    self->calls.push_back({progress, scale, done, total});
    if (self->cancelAtHalf && scale == 90 && done * 2 >= total)
        return RESULT_CANCELLED;
    return 0;
}

std::filesystem::path WriteImageOfFileRecords(const std::filesystem::path& path) {
    constexpr uint64_t kRecords = 2048;
    constexpr uint64_t kFirstSector = 64;
    SyntheticImage image((kFirstSector + 4 * kRecords) * 512);
    for (uint64_t n = 0; n < kRecords; ++n) {
        const auto number = static_cast<uint32_t>(100 + n);
        std::u16string name = u"file";
        for (const uint64_t digit : {n % 26, n / 26 % 26, n / 676})
            name += static_cast<char16_t>(u'a' + digit);
        name += u".txt";
        image.Put((kFirstSector + 2 * n) * 512, MftRecordBuilder(number, 0)
                                                    .FileName(5, name, 1, 5000)
                                                    .NonResidentData({{4, 300}}, 5000)
                                                    .Build());
    }
    image.WriteTo(path);
    return path;
}

void KillHalfWay(DeepScanRig& rig, const std::filesystem::path& image,
                 std::chrono::milliseconds interval, bool afterMidSweepCheckpoint) {
    SweepUntilKilled(rig, image, interval,
                     Killer{rig.temp() / "ScanLog", afterMidSweepCheckpoint, std::nullopt});
}

uint64_t KillAfterCheckpointFrom(DeepScanRig& rig, const std::filesystem::path& image,
                                 uint64_t sectorsDone) {
    SweepUntilKilled(rig, image, std::chrono::milliseconds(0),
                     Killer{rig.temp() / "ScanLog", false, sectorsDone});
    return rig.registry().entries().empty() ? 0
                                            : rig.registry().entries().front().sweep.sectorsDone;
}

void ExpectSameInventory(const Inventory& actual, const Inventory& expected) {
    EXPECT_EQ(actual.listed, expected.listed);
    EXPECT_EQ(actual.searched, expected.searched);
    EXPECT_EQ(actual.rootFiles, expected.rootFiles);
}

Inventory TakeInventory(IFileRecoveryParse& engine) {
    Inventory inventory;
    struct Pending {
        std::string path;
        FoundFile folder;
        int depth;
    };
    std::deque<Pending> queue;
    std::vector<FoundFile> children;
    EXPECT_EQ(engine.ListChildren(nullptr, 0, &children), 0);
    const auto take = [&](const std::string& parent, int depth) {
        for (const FoundFile& child : children) {
            const std::string path = parent + "/" + std::string(child.Name());
            inventory.listed.emplace_back(child.engineKind, path, child.size, child.entrySector);
            if (child.isFolder)
                queue.push_back({path, child, depth + 1});
        }
    };
    take("", 0);
    for (int folders = 0; !queue.empty() && folders < 20000; ++folders) {
        const Pending current = queue.front();
        queue.pop_front();
        if (engine.ListChildren(&current.folder, current.depth, &children) == 0)
            take(current.path, current.depth);
    }
    std::vector<FoundFile> found;
    EXPECT_EQ(
        engine.FindByType("*.other|*.jpg|*.png|*.txt|*.mp4|*.zip|*.pdf|*.gif|*.bmp|*.csv", &found),
        0);
    for (const FoundFile& file : found)
        inventory.searched.emplace_back(file.engineKind, std::string(file.Name()), file.size,
                                        file.entrySector);
    EXPECT_EQ(engine.CountFiles(nullptr, 0, &inventory.rootFiles), 0);
    std::sort(inventory.listed.begin(), inventory.listed.end());
    std::sort(inventory.searched.begin(), inventory.searched.end());
    return inventory;
}

DeepScanRig::DeepScanRig() : root_(temp_ / "ScanLog") {
    Reload();
}

void DeepScanRig::Reload() {
    registry_.reset();
    registry_ = std::make_unique<ScanLogRegistry>(root_);
}

void DeepScanRig::UseScanLogRoot(const std::filesystem::path& root) {
    root_ = root;
    Reload();
}

std::unique_ptr<CProfessionalRecovery> DeepScanRig::OpenImage(const std::filesystem::path& image) {
    auto engine = std::make_unique<CProfessionalRecovery>(*registry_);
    EXPECT_EQ(engine->OpenImage(image, 1001), 0);
    return engine;
}

std::filesystem::path DeepScanRig::CopyFixture(std::string_view name) {
    const std::filesystem::path copy = temp_ / (std::string(name) + ".img");
    std::filesystem::copy_file(FixtureImagePath(name), copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
}

}  // namespace torvane::testing
