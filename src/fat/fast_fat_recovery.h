// CFastFatRecovery: deleted files on a live FAT12, FAT16 or FAT32 volume.
//
// The scan walks the directory tree from the root and records deleted files, everything inside
// deleted folders and the folders leading to them in a "Fast_" scan log. Copies follow the FAT
// chains, and where a deleted file's chain was freed, the free clusters after its first one.
// The source is only ever read.
#pragma once

#include "engine/file_extents.h"
#include "fat/allocation_map.h"
#include "fat/fat_volume.h"
#include "fat/sector_runs.h"
#include "results/scan_log_engine.h"

namespace torvane {

class CFastFatRecovery : public ScanLogEngine, public IFileExtents {
  public:
    explicit CFastFatRecovery(ScanLogRegistry& registry = ScanLogRegistry::Registry());

    ErrorCode OpenImage(const std::filesystem::path& imagePath, uint16_t driveLetter) override;
    ErrorCode OpenDisk(int diskNumber, uint64_t partitionStart, uint64_t partitionSectors,
                       uint16_t driveLetter) override;
    // Opens a source that is already open (an image in memory, for tests and fuzzing); the
    // volume lies at `partitionStart` and spans `sectorCount` of the source's sectors.
    ErrorCode OpenSource(SectorSource source, uint64_t partitionStart, uint64_t sectorCount,
                         uint16_t driveLetter);

    ErrorCode Scan(std::string_view existingLog) override;
    ErrorCode Recover(const FoundFile* item, const std::filesystem::path& target,
                      int outputSeparators) override;
    int NextFreeExtent(uint64_t* sector, uint64_t* length) override;
    ErrorCode BuildAllocationMap() override;
    ErrorCode ExtractForPreview(const FoundFile* item, std::string* path, std::span<uint8_t> buffer,
                                size_t* byteCount, PercentCallback callback, void* user) override;

    const FatVolume& Volume() const { return volume_; }
    // The absolute sectors (of the volume's sector size) of the folders the last scan walked,
    // whose entries it has listed; empty after a scan that reopened a log.
    const SectorRuns& WalkedFolderSectors() const { return walkedSectors_; }
    // Walks the folders again without writing anything, for their sectors alone: a deep scan
    // resumed with the log of its fast scan needs them as its first run had them.
    void WalkFolderSectorsAgain();
    // The clusters a copy of the file reads (fat_file_extents.cpp).
    ErrorCode FileExtents(const FoundFile& file, std::vector<ByteExtent>* out) override;

  private:
    // The relation key of a folder argument: the root for null or a locator of 0.
    uint32_t FolderKey(const FoundFile* folder) const override;

    FatVolume volume_;
    bool opened_ = false;
    FatAllocationMap allocationMap_;
    SectorRuns walkedSectors_;
};

}  // namespace torvane
