// CProfessionalFatRecovery: FAT directories found anywhere on a volume.
//
// After a quick format, or when only fragments of a volume remain, the boot sector, the FAT and
// the directory tree can no longer be trusted. The deep engine reads the volume sector by sector
// and hands this engine every sector that starts a FAT directory (a "." / ".." pair) and every
// other sector that looks like FAT directory entries. From pairs of directory starts the engine
// works out where the data area lies and how large the clusters are (a layout), parses the
// directory sectors into records, live and deleted files alike, in a "Pro_Fat_" scan log, and
// at the end adds the folders, with a "LostFolder<cluster>" placeholder for every folder whose
// own entry was never found. File data is read back as if every file were contiguous.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/sector_source.h"
#include "engine/scan_log_engine.h"

namespace torvane {

// One hypothesis of where a FAT data area lies. Cluster n >= 2 starts at partitionStart +
// dataStart + (n - 2) * sectorsPerCluster; cluster 0 stands for the FAT12/16 root folder.
struct FatLayout {
    uint32_t sectorsPerCluster = 0;
    uint32_t dataStart = 0;  // relative to partitionStart
    uint64_t partitionStart = 0;

    bool operator==(const FatLayout&) const = default;
};

// The layout two directory starts (cluster, absolute sector) imply, pairing the larger cluster
// with the larger sector; none when the clusters are equal, the quotient is not exact or not a
// power of two up to 128, or the data area would start before sector 0.
std::optional<FatLayout> SolveFatLayout(uint32_t clusterA, uint64_t sectorA, uint32_t clusterB,
                                        uint64_t sectorB, uint64_t partitionStart);

// True when the sector's first two entries are a folder's "." and ".." entries.
bool StartsWithDotPair(std::span<const uint8_t> sector);

// True when every 32-byte entry of `bytes` is a plausible FAT directory entry (or the entries
// end in zeros after a first entry that is not zero). Shorter than 32 bytes counts as true.
bool IsFatDirectorySector(std::span<const uint8_t> bytes);

class CProfessionalFatRecovery : public ScanLogEngine {
  public:
    explicit CProfessionalFatRecovery(ScanLogRegistry& registry = ScanLogRegistry::Registry());
    ~CProfessionalFatRecovery() override;

    // A second open while the engine is open returns 0 and changes nothing.
    ErrorCode OpenImage(const std::filesystem::path& imagePath, uint16_t driveLetter) override;
    ErrorCode OpenDisk(int diskNumber, uint64_t partitionStart, uint64_t partitionSectors,
                       uint16_t driveLetter) override;
    // An already open source (memory images for tests and fuzzing).
    ErrorCode OpenSource(SectorSource source, uint64_t partitionStart, uint64_t sectorCount,
                         uint16_t driveLetter);

    // Returns 0: the deep engine drives the search.
    ErrorCode Scan(std::string_view existingLog) override;
    ErrorCode Recover(const FoundFile* item, const std::filesystem::path& target,
                      int outputSeparators) override;
    int NextFreeExtent(uint64_t* sector, uint64_t* length) override;
    ErrorCode BuildAllocationMap() override;
    ErrorCode ExtractForPreview(const FoundFile* item, std::string* path, std::span<uint8_t> buffer,
                                size_t* byteCount, PercentCallback callback, void* user) override;

    // The search, in this order. BeginSearch empties the search state and opens the log
    // `logName` (an empty name opens a new "Pro_Fat_" log); it returns the store's open result.
    ErrorCode BeginSearch(std::string_view logName);
    // Adds the layout of the partition's own boot sector when that is a FAT boot sector.
    ErrorCode ReadOwnBootSector();
    // The candidate sectors, in ascending order of their absolute sector number.
    void OnDirectoryStart(std::span<const uint8_t> sector, uint64_t absoluteSector);
    void OnDirectorySector(std::span<const uint8_t> sector, uint64_t absoluteSector);
    // Writes the folders and the records still pending.
    ErrorCode FinishSearch();

    const std::vector<FatLayout>& Layouts() const { return layouts_; }

  protected:
    uint32_t FolderKey(const FoundFile* folder) const override;

  private:
    std::vector<FatLayout> layouts_;
};

}  // namespace torvane
