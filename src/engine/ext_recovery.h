// CFastExtRecovery: the engine for ext2/3/4 volumes.
//
// Such volumes are recognised so that they are not mistaken for damaged FAT or NTFS volumes, but
// nothing is recovered from them: the disk is opened and every operation finds nothing.
#pragma once

#include "disk/sector_source.h"
#include "engine/found_refs.h"
#include "engine/recovery_engine.h"

namespace torvane {

class CFastExtRecovery : public IFileRecoveryParse, public IFoundRefSearch {
  public:
    ErrorCode OpenImage(const std::filesystem::path& imagePath, uint16_t driveLetter) override;
    ErrorCode OpenDisk(int diskNumber, uint64_t partitionStart, uint64_t partitionSectors,
                       uint16_t driveLetter) override;
    ErrorCode SetCallbacks(ProgressCallback, RecoverCallback, void*, int) override { return 0; }
    ErrorCode Scan(std::string_view) override { return 0; }
    ErrorCode ListChildren(const FoundFile* folder, int depth,
                           std::vector<FoundFile>* out) override;
    ErrorCode CountFiles(const FoundFile* folder, int depth, int* count) override;
    uint64_t GetItemCount() override { return 0; }
    ErrorCode GetFolderPath(const FoundFile*, std::string*) override { return 0; }
    ErrorCode Recover(const FoundFile*, const std::filesystem::path&, int) override { return 0; }
    int NextFreeExtent(uint64_t*, uint64_t*) override { return 0; }
    ErrorCode SetFindCallback(PercentCallback, void*) override { return 0; }
    ErrorCode FindByType(std::string_view, std::vector<FoundFile>* out) override;
    // Nothing is found: no references, and none can be read.
    ErrorCode FindRefsByType(std::string_view, FoundRefs* out) override;
    ErrorCode ReadFound(std::span<const FoundRef> refs, std::vector<FoundFile>* out) override;
    ErrorCode BuildAllocationMap() override { return 0; }
    ErrorCode ExtractForPreview(const FoundFile*, std::string*, std::span<uint8_t>,
                                size_t* byteCount, PercentCallback, void*) override;

    uint64_t PartitionStart() const { return partitionStart_; }
    uint64_t PartitionSectors() const { return partitionSectors_; }
    uint16_t DriveLetter() const { return driveLetter_; }

  private:
    SectorSource disk_;
    uint64_t partitionStart_ = 0;
    uint64_t partitionSectors_ = 0;
    uint16_t driveLetter_ = 0;
};

}  // namespace torvane
