/*
 * Assembles a partitioned disk image from separately formatted volumes, which avoids needing a
 * loop device with partition nodes. Three sparse files are sized first, sfdisk writes the table
 * into the disk file, each volume file is formatted on its own, and both are then copied to their
 * start sectors. Any failing step gives an empty path.
 */
#include "disk/partitioned_image.h"

#include <fstream>
#include <string>
#include <vector>

#include "support/loop_device.h"

namespace torvane::testing {

namespace fs = std::filesystem;

namespace {

using Layout = PartitionedImageLayout;

bool Run(const std::vector<std::string>& argv, const fs::path& input = "/dev/null") {
    return RunCommand(argv, input).exitCode == 0;
}

}  // namespace

fs::path MakePartitionedImage(const fs::path& folder) {
    const fs::path disk = folder / "mbr-disk.img";
    const fs::path fat = folder / "part-fat32.img";
    const fs::path ntfs = folder / "part-ntfs.img";
    const fs::path script = folder / "layout.sfdisk";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // sfdisk reads it.
    std::ofstream(script) << "label: dos\n"
                          << "start=" << Layout::kFatStart << ", size=" << Layout::kFatSectors
                          << ", type=c\n"
                          << "start=" << Layout::kNtfsStart << ", size=" << Layout::kNtfsSectors
                          << ", type=7\n";
    std::ofstream(disk).close();
    fs::resize_file(disk, Layout::kDiskSectors * 512);
    std::ofstream(fat).close();
    fs::resize_file(fat, Layout::kFatSectors * 512);
    std::ofstream(ntfs).close();
    fs::resize_file(ntfs, Layout::kNtfsSectors * 512);
    // Stops at the first failure. Both format tools are told the partition's start sector, because
    // a file standing alone cannot reveal it.
    const bool built =
        Run({"sfdisk", "--quiet", disk.string()}, script) &&
        Run({"mkfs.fat", "-F", "32", "-n", Layout::kFatLabel, "-h",
             std::to_string(Layout::kFatStart), fat.string()}) &&
        Run({"mkntfs", "--force", "--quick", "--quiet", "--label", Layout::kNtfsLabel,
             "--partition-start", std::to_string(Layout::kNtfsStart), "--heads", "255",
             "--sectors-per-track", "63", "--sector-size", "512", ntfs.string()}) &&
        WriteVolumeAt(disk, Layout::kFatStart, fat) &&
        WriteVolumeAt(disk, Layout::kNtfsStart, ntfs);
    return built ? disk : fs::path();
}

}  // namespace torvane::testing
