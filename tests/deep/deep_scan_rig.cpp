#include "deep/deep_scan_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "support/fixture_manifest.h"

namespace torvane::testing {

int ProgressRecorder::Callback(void* user, int progress, int scale, int /*secondsLeft*/,
                               uint64_t done, uint64_t total, uint64_t /*found*/,
                               int /*reserved*/) {
    auto* self = static_cast<ProgressRecorder*>(user);
    self->calls.push_back({progress, scale, done, total});
    if (self->cancelAtHalf && scale == 90 && done * 2 >= total) {
        if (self->atCancel != nullptr)
            self->atCancel();
        return RESULT_CANCELLED;
    }
    return 0;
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
