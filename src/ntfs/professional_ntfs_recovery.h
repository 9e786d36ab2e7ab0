// CProfessionalNtfsRecovery: MFT file records found anywhere on a partition or an image.
//
// Also when the volume they belong to was formatted, repartitioned or partly overwritten, its
// file records still lie in the sectors. The deep engine tests every swept sector with
// `IsMftRecordCandidate` and hands each candidate to `ProcessRecord`. The engine decides which
// NTFS volume the record belongs to (through the $MFT records it has met), estimates the cluster
// size, walks the parent folders in that volume's MFT and appends the file to a "Pro_Ntfs_" scan
// log. After the sweep, `FolderPass` writes the folder records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "disk/sector_source.h"
#include "ntfs/file_copy.h"
#include "ntfs/mft_record.h"
#include "ntfs/mft_volume.h"
#include "results/scan_log_engine.h"

namespace torvane {

// Bytes of one file record on a device with `bytesPerSector`: two sectors up to 512 bytes,
// otherwise one sector.
int MftRecordBytes(int bytesPerSector);

// True when `sector` may start a file record: "FILE", bytes in use at most the record size,
// bytes allocated equal to it, and the update sequence number repeated at offset 0x1FE.
bool IsMftRecordCandidate(std::span<const uint8_t> sector, int bytesPerSector);
// The directory bit of a candidate's flags.
bool IsMftDirectoryRecord(std::span<const uint8_t> sector);

// Most $MFT records the engine keeps: a disk holds a few per NTFS volume (the MFT and its
// mirror, and those of volumes formatted over).
inline constexpr size_t kMftMapLimit = 1024;

// The initial sectors-per-cluster estimate from the volume's size.
int InitialClusterGuess(uint64_t sectorCount, int bytesPerSector);

// Which known MFT owns record `number` found at absolute sector `sector`: the key of the mftMap
// entry (the sector of that MFT's record 0) whose first extent holding the record places it
// exactly there.
struct MftAttribution {
    bool owned = false;
    uint64_t partitionStart = 0;
    std::vector<MftExtent> extents;
};
MftAttribution AttributeRecord(const std::map<uint64_t, std::vector<MftExtent>>& mftMap,
                               uint32_t number, uint64_t sector, int clusterGuess,
                               int sectorsPerRecord, uint64_t enginePartitionStart);

// One folder met by an ancestor walk, for the folder pass: its MFT number and how its record is
// found (the cluster guess when it was met, the partition start and the MFT's extents; an extent
// of length 0 is unbounded).
struct NtfsFolderRef {
    uint32_t number = 0;
    uint32_t sectorsPerCluster = 0;
    uint64_t partitionStart = 0;
    std::vector<MftExtent> extents;
};

// Sector of record `number` relative to its partition start, through `extents` with
// `sectorsPerCluster`: an extent of length 0 takes everything from its start on; 0 when no extent
// holds the record.
uint64_t MapRecordThroughExtents(uint32_t number, int sectorsPerRecord,
                                 const std::vector<MftExtent>& extents, uint64_t sectorsPerCluster);

// The cluster guess a record gives: its first data attribute's allocated size over its clusters,
// in sectors. 0 when the record has no usable non-resident data attribute or the result is no
// plausible cluster size.
int ClusterGuessFromRecord(std::span<const uint8_t> record, int recordSize, int bytesPerSector);

class CProfessionalNtfsRecovery : public ScanLogEngine {
  public:
    explicit CProfessionalNtfsRecovery(ScanLogRegistry& registry = ScanLogRegistry::Registry());
    ~CProfessionalNtfsRecovery() override;

    ErrorCode OpenImage(const std::filesystem::path& imagePath, uint16_t driveLetter) override;
    ErrorCode OpenDisk(int diskNumber, uint64_t partitionStart, uint64_t partitionSectors,
                       uint16_t driveLetter) override;
    // An already open source (memory images for tests and fuzzing).
    ErrorCode OpenSource(SectorSource source, uint64_t partitionStart, uint64_t sectorCount,
                         uint16_t driveLetter);

    // Returns 0: the deep engine drives the search.
    ErrorCode Scan(std::string_view existingLog) override;
    ErrorCode ListChildren(const FoundFile* folder, int depth,
                           std::vector<FoundFile>* out) override;
    ErrorCode CountFiles(const FoundFile* folder, int depth, int* count) override;
    ErrorCode Recover(const FoundFile* item, const std::filesystem::path& target,
                      int outputSeparators) override;
    int NextFreeExtent(uint64_t* sector, uint64_t* length) override;
    ErrorCode BuildAllocationMap() override;
    ErrorCode ExtractForPreview(const FoundFile* item, std::string* path, std::span<uint8_t> buffer,
                                size_t* byteCount, PercentCallback callback, void* user) override;

    // Empties the folder list and opens the log `logName` (empty: a new "Pro_Ntfs_" log).
    ErrorCode StartLog(std::string_view logName);
    // One record: `record` holds the bytes from the candidate's sector on (up to 8192), at
    // absolute `sector`. Pass 0 is the sweep, pass 1 the folder pass asking for MFT number
    // `requested`. 0; mft_err::kNoSignature without the "FILE" signature; err::kInvalidParameter
    // for an inconsistent header.
    ErrorCode ProcessRecord(std::span<const uint8_t> record, uint64_t sector, int pass,
                            uint32_t requested);
    // Writes the folder records met by the ancestor walks; a folder whose record cannot be read
    // becomes a placeholder. 0 or the first read error.
    ErrorCode FolderPass();
    // The runs of the data attribute of stream `stream` (see FindDataStream; the first one for
    // "") of the record at absolute `sector`. 0;
    // mft_err::kNoSignature without the signature; err::kInvalidParameter for a bad header;
    // mft_err::kNoAttribute when an attribute list comes first.
    ErrorCode FindAttributeRuns(uint64_t sector, std::vector<MftExtent>* runs,
                                std::u16string_view stream = {});

    ErrorCode SetFindCallback(PercentCallback callback, void* user) override;

    int BytesPerSector() const { return bytesPerSector_; }
    int RecordSize() const { return recordSize_; }
    uint64_t PartitionStart() const { return partitionStart_; }
    const std::vector<NtfsFolderRef>& FolderList() const { return folderList_; }
    int ClusterGuess() const { return clusterGuess_; }
    const std::map<uint64_t, std::vector<MftExtent>>& MftMap() const { return mftMap_; }

  protected:
    uint32_t FolderKey(const FoundFile* folder) const override;

  private:
    // What the ancestor walk needs of the record at one sector; each sector is read once per log.
    struct FolderFacts {
        ErrorCode code = 0;      // the read error, or err::kInvalidParameter for a damaged header
        bool directory = false;  // signature and directory bit
        uint32_t number = 0;     // the record's own number
        bool hasParent = false;  // a $FILE_NAME names a parent
        uint32_t parent = 0;
    };

    ErrorCode Open(uint64_t partitionStart, uint64_t sectorCount, uint16_t driveLetter);
    // Reads one record's worth of sectors at absolute `sector` into `record` (zeros on failure).
    ErrorCode ReadRecord(uint64_t sector, std::span<uint8_t> record);
    const FolderFacts& Facts(uint64_t sector);
    ErrorCode WalkAncestors(uint32_t number, uint64_t partitionStart, uint32_t sectorsPerCluster,
                            const std::vector<MftExtent>& extents, uint32_t* depth);
    void AddPlaceholder(uint32_t locator);
    DataRunFinder RunFinder();

    SectorSource source_;
    MftVolume volume_;
    uint64_t partitionStart_ = 0;
    uint64_t sectorCount_ = 0;
    uint16_t driveLetter_ = 0;
    int bytesPerSector_ = 512;
    int sectorsPerRecord_ = 2;
    int recordSize_ = 1024;
    int clusterGuess_ = 8;
    std::map<uint64_t, std::vector<MftExtent>> mftMap_;
    std::vector<NtfsFolderRef> folderList_;
    std::unordered_set<uint32_t> folderListed_;
    std::unordered_map<uint64_t, FolderFacts> factsCache_;
    std::unordered_set<uint32_t> visited_;
    std::vector<uint8_t> recordBuffer_;
};

}  // namespace torvane
