// Helpers of the lost-directory engine tests: an engine over a scan-log registry in a temporary
// folder, the sweep the deep engine makes over an image, and FAT volumes made with mkfs.fat and
// mtools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fat/professional_fat_recovery.h"
#include "imaging/image_test_util.h"
#include "results/scan_log_registry.h"
#include "support/temp_dir.h"

namespace torvane::testing {

struct ProFatRig {
    ProFatRig() : registry(temp / "ScanLog"), engine(registry) {
        EXPECT_EQ(registry.StartNewLogFolder(), 0);
    }

    TempDir temp;
    ScanLogRegistry registry;
    CProfessionalFatRecovery engine;
};

// Opens the engine on the bytes and runs a whole search over them as the deep engine does:
// BeginSearch, ReadOwnBootSector, every sector in ascending order (a "." / ".." pair to
// OnDirectoryStart, else a directory sector to OnDirectorySector), FinishSearch.
// The image is read in 64 KiB pieces, as the sweep reads a disk.
void SweepImage(ProFatRig& rig, const std::filesystem::path& image);

// A file or folder to put on a volume; folders have no contents.
struct PlannedItem {
    std::string path;  // "/Docs/a.txt"
    bool isFolder = false;
    std::vector<uint8_t> contents;
};

// Bytes that differ between files and from every directory sector.
std::vector<uint8_t> FileContents(uint32_t seed, size_t length);

// Formats `image` (`kib` KiB) with mkfs.fat -F `fatBits` and the given cluster size in sectors,
// then makes the planned items in order with mtools. False when a tool failed.
bool MakeFatVolume(const std::filesystem::path& image, uint32_t kib, int fatBits,
                   uint32_t sectorsPerCluster, const std::vector<PlannedItem>& plan,
                   const std::vector<std::string>& mkfsOptions = {});
// Formats the existing volume again with the same parameters (a quick format: only the boot
// area, the FATs and the root folder are written).
bool QuickFormatFat32(const std::filesystem::path& image, uint32_t sectorsPerCluster);

// Writes `bytes` over the file's bytes at `offset`.
void PatchFile(const std::filesystem::path& path, uint64_t offset,
               const std::vector<uint8_t>& bytes);
void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace torvane::testing
