// CFastNtfsRecovery: the engine for deleted files on an NTFS volume.
//
// The scan reads the volume's MFT through the MFT's own data runs, takes every record that is
// marked neither in use nor as a directory as a deleted file, rebuilds its folder chain from the
// parent references of the $FILE_NAME attributes and appends everything to a scan log. Folders
// whose records are gone or reused appear as "LostFolder<n>" placeholders under the root. After
// the scan the engine copies found files and folders out, extracts them for preview, and answers
// the deep engine's questions about unallocated space from the volume bitmap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "disk/sector_source.h"
#include "engine/file_extents.h"
#include "ntfs/file_copy.h"
#include "ntfs/mft_volume.h"
#include "results/scan_log_engine.h"

namespace torvane {

class CFastNtfsRecovery : public ScanLogEngine, public IFileExtents {
  public:
    explicit CFastNtfsRecovery(ScanLogRegistry& registry = ScanLogRegistry::Registry());
    ~CFastNtfsRecovery() override;

    // Both open slots refuse (err::kInvalidParameter) a boot sector whose sector size is not a
    // power of two from 512 to 4096 or whose sectors-per-cluster byte is neither 1 to 127 nor 0x80
    // (128), and a partition that does not start on a boundary of the volume's own sectors. An
    // unreadable $MFT record only leaves the MFT's runs empty: the scan then finds nothing.
    ErrorCode OpenImage(const std::filesystem::path& imagePath, uint16_t driveLetter) override;
    ErrorCode OpenDisk(int diskNumber, uint64_t partitionStart, uint64_t partitionSectors,
                       uint16_t driveLetter) override;
    ErrorCode Scan(std::string_view existingLog) override;
    ErrorCode Recover(const FoundFile* item, const std::filesystem::path& target,
                      int outputSeparators) override;
    int NextFreeExtent(uint64_t* sector, uint64_t* length) override;
    ErrorCode BuildAllocationMap() override;
    ErrorCode ExtractForPreview(const FoundFile* item, std::string* path, std::span<uint8_t> buffer,
                                size_t* byteCount, PercentCallback callback, void* user) override;
    // The data runs a copy of the file reads (ntfs_file_extents.cpp).
    ErrorCode FileExtents(const FoundFile& file, std::vector<ByteExtent>* out) override;

    // The volume with the MFT primitives (record reads, fix-ups, runs, record sectors).
    MftVolume& volume() { return volume_; }
    uint64_t PartitionStart() const { return partitionStart_; }
    uint64_t SectorCount() const { return sectorCount_; }

    // Parses one record of the file pass (pass 0, `number` is the record's place in the MFT) or
    // the folder pass (pass 1, `number` is the folder asked for) and stores what it finds. The
    // record is fixed up in place. 0; mft_err::kNoSignature without the "FILE" signature;
    // err::kInvalidParameter for a damaged record, which adds nothing (in the folder pass a
    // placeholder stands in for it).
    ErrorCode ParseMftRecord(uint32_t number, std::span<uint8_t> record, int pass);
    // Counts the folder levels from `parent` up to the root into *depth and remembers every
    // folder met for the folder pass. mft_err::kNoSignature when the chain reaches a record without
    // the signature.
    ErrorCode WalkAncestors(uint32_t parent, uint32_t* depth);
    // The content check of a found file: 1 when its first data agrees with its extension or
    // cannot be tested, 0 when it disagrees or a resident file is empty.
    uint32_t CheckContent(const FoundFile& file);

  private:
    // What the ancestor walk needs of one folder record; read once per scan.
    struct AncestorFacts {
        bool readable = false;   // the record carries the "FILE" signature
        bool directory = false;  // the directory bit is set
        bool hasParent = false;  // a $FILE_NAME names a parent
        uint32_t parent = 0;
    };

    // The record number of a folder argument; null stands for the root, record 5.
    uint32_t FolderKey(const FoundFile* folder) const override;
    ErrorCode OpenVolume(uint64_t partitionStart, uint64_t sectorCount, uint32_t deviceSectorSize,
                         uint16_t driveLetter);
    ErrorCode FilePass(int* secondsLeft);
    void FolderPass();
    const AncestorFacts& Facts(uint32_t number);
    void AddPlaceholder(uint32_t number);
    ErrorCode CopyFile(const FoundFile& file, const std::filesystem::path& target);
    // Data runs as this engine finds them: through attribute lists where a record has one.
    DataRunFinder RunFinder();

    SectorSource source_;
    MftVolume volume_;
    uint64_t partitionStart_ = 0;
    uint64_t sectorCount_ = 0;
    uint16_t driveLetter_ = 0;
    std::vector<uint8_t> chunkBuffer_;
    std::vector<uint8_t> allocationMap_;
    uint64_t allocationMapBytes_ = 0;

    std::vector<uint32_t> folderList_;
    std::unordered_set<uint32_t> folderListed_;
    std::unordered_map<uint32_t, AncestorFacts> ancestorCache_;
    std::unordered_set<uint32_t> visited_;
};

}  // namespace torvane
