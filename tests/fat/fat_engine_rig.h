// Helpers of the fast FAT engine tests: an engine over a scan-log registry in a temporary folder,
// a walk of its whole result tree, and a small FAT16 volume built byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/found_file.h"
#include "fat/fast_fat_recovery.h"
#include "fat_entry_builder.h"
#include "results/scan_log_registry.h"
#include "support/engine_tree.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane::testing {

struct FatEngineRig {
    FatEngineRig() : registry(temp / "ScanLog"), engine(registry) {
        EXPECT_EQ(registry.StartNewLogFolder(), 0);
    }

    TempDir temp;
    ScanLogRegistry registry;
    CFastFatRecovery engine;
};

// The FILETIME of a Unix time as the local calendar time, the way FAT tools store times.
uint64_t LocalFileTime(int64_t unixSeconds);

// A FAT16 volume of 8192 sectors of 512 bytes: one reserved sector, one FAT of 32 sectors, a
// root directory of 512 entries (32 sectors), then 8127 clusters of one sector from cluster 2.
class Fat16Builder {
  public:
    static constexpr uint32_t kSectors = 8192;
    static constexpr uint32_t kFatLba = 1;
    static constexpr uint32_t kRootLba = 33;
    static constexpr uint32_t kDataLba = 65;

    Fat16Builder();

    uint64_t ClusterOffset(uint32_t cluster) const {
        return (kDataLba + uint64_t{cluster - 2}) * 512;
    }
    Fat16Builder& SetFat(uint32_t cluster, uint16_t value);
    Fat16Builder& RootEntry(size_t index, const FatEntryBuilder& entry);
    Fat16Builder& ClusterEntry(uint32_t cluster, size_t index, const FatEntryBuilder& entry);
    // A folder's first cluster: "." and ".." entries.
    Fat16Builder& DotEntries(uint32_t cluster, uint16_t parent);
    Fat16Builder& FillCluster(uint32_t cluster, uint8_t value);

    SyntheticImage image;
};

FatEntryBuilder FolderEntry(std::string_view shortName, uint16_t cluster);
FatEntryBuilder FileEntry(std::string_view shortName, uint16_t cluster, uint32_t size);

// Opens the engine on the built bytes and scans. Returns the scan's result.
ErrorCode ScanImage(FatEngineRig& rig, const SyntheticImage& image);

}  // namespace torvane::testing
