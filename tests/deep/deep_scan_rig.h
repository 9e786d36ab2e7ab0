// What the deep-scan tests share: a registry in a temporary folder, a progress recorder and the
// inventory of everything a scan shows (listings and a search of every type).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "deep/professional_recovery.h"
#include "results/scan_log_registry.h"
#include "support/temp_dir.h"

namespace torvane::testing {

// One progress call.
struct ProgressCall {
    int progress = 0;
    int scale = 0;
    uint64_t done = 0;
    uint64_t total = 0;
};

// Records the calls; with `cancelAtHalf`, returns RESULT_CANCELLED once the sweep has done half
// of its sectors.
struct ProgressRecorder {
    std::vector<ProgressCall> calls;
    bool cancelAtHalf = false;

    static int Callback(void* user, int progress, int scale, int secondsLeft, uint64_t done,
                        uint64_t total, uint64_t found, int reserved);
};

// A found item as the user sees it: engine, path in its tree, size and where it lies.
using ShownItem = std::tuple<uint32_t, std::string, uint64_t, uint64_t>;

struct Inventory {
    std::vector<ShownItem> listed;    // every folder walked from the root, sorted
    std::vector<ShownItem> searched;  // FindByType over every type, sorted
    int rootFiles = 0;                // CountFiles of the root
};

// Walks the whole tree (bounded) and searches for every type.
Inventory TakeInventory(IFileRecoveryParse& engine);
// Expects the same listing, search and root count.
void ExpectSameInventory(const Inventory& actual, const Inventory& expected);

// Writes an image without a file system, swept whole, whose first half is 2048 deleted MFT file
// records (far more than 64 KiB of log, and than one append buffer): returns `path`.
std::filesystem::path WriteImageOfFileRecords(const std::filesystem::path& path);

// The registry over <temp>/ScanLog; `Reload` makes a new one over the same folder, as a new
// process would.
class DeepScanRig {
  public:
    DeepScanRig();
    ScanLogRegistry& registry() { return *registry_; }
    void Reload();
    // Moves the registry to another scan-log root (loaded from there).
    void UseScanLogRoot(const std::filesystem::path& root);
    std::unique_ptr<CProfessionalRecovery> OpenImage(const std::filesystem::path& image);
    // A copy of a fixture image in the temporary folder, so that tests may change it.
    std::filesystem::path CopyFixture(std::string_view name);
    const std::filesystem::path& temp() const { return temp_.path(); }

  private:
    TempDir temp_;
    std::filesystem::path root_;
    std::unique_ptr<ScanLogRegistry> registry_;
};

// A child process sweeps `image` with checkpoints `interval` apart and is killed (SIGKILL) half
// way through the sweep; with `afterMidSweepCheckpoint`, not before it has registered a position
// past the start. The registry is then reloaded.
void KillHalfWay(DeepScanRig& rig, const std::filesystem::path& image,
                 std::chrono::milliseconds interval, bool afterMidSweepCheckpoint);
// A child process sweeps `image` with checkpoints as often as they may be taken and is killed
// right after the first checkpoint at or past `sectorsDone` swept sectors. The registry is then
// reloaded; returns the registered position's swept sectors (0 when none is registered).
uint64_t KillAfterCheckpointFrom(DeepScanRig& rig, const std::filesystem::path& image,
                                 uint64_t sectorsDone);

}  // namespace torvane::testing
