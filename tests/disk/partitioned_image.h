// A small disk image with an MBR partition table made by sfdisk and two real file systems:
// FAT32 by mkfs.fat and NTFS by mkntfs.
#pragma once

#include <cstdint>
#include <filesystem>

namespace torvane::testing {

struct PartitionedImageLayout {
    static constexpr uint64_t kDiskSectors = 131072;  // 64 MiB
    static constexpr uint64_t kFatStart = 2048;
    static constexpr uint64_t kFatSectors = 81920;  // 40 MiB, enough clusters for FAT32
    static constexpr uint64_t kNtfsStart = kFatStart + kFatSectors;
    static constexpr uint64_t kNtfsSectors = 40960;  // 20 MiB
    static constexpr const char* kFatLabel = "TVSTICK";
    static constexpr const char* kNtfsLabel = "TVNTFS";
};

// Builds the image in `folder` and returns its path; empty when a tool is missing or failed.
std::filesystem::path MakePartitionedImage(const std::filesystem::path& folder);

}  // namespace torvane::testing
