// Opening the source, the slots that answer from the scan log, and copying found files out.
#include "ntfs/professional_ntfs_recovery.h"

#include <array>

#include "disk/boot_sector.h"
#include "disk/file_system_detect.h"
#include "engine/folder_recovery.h"
#include "platform/binary.h"
#include "results/relation.h"

namespace torvane {
namespace {

constexpr size_t kBootBytes = 4096;

}  // namespace

CProfessionalNtfsRecovery::CProfessionalNtfsRecovery(ScanLogRegistry& registry)
    : ScanLogEngine(registry) {}

CProfessionalNtfsRecovery::~CProfessionalNtfsRecovery() = default;

// An open failure is recorded here, because OpenSource, which records the result otherwise, is not
// reached.
ErrorCode CProfessionalNtfsRecovery::OpenImage(const std::filesystem::path& imagePath,
                                               uint16_t driveLetter) {
    SectorSource source;
    ErrorCode code = OpenImageFile(imagePath, &source);
    if (code == err::kSuccess) {
        // The count is copied out first: the source is moved into the same call that passes it,
        // and arguments have no fixed order of evaluation.
        const uint64_t sectors = source.sectorCount;
        // Has to be set before the source is handed on, since Open derives the record size and the
        // cluster guess from it.
        source.sectorSize = kImageSectorSize;
        return OpenSource(std::move(source), 0, sectors, driveLetter);
    }
    SetOpenResult(code);
    return code;
}

ErrorCode CProfessionalNtfsRecovery::OpenDisk(int diskNumber, uint64_t partitionStart,
                                              uint64_t partitionSectors, uint16_t driveLetter) {
    SectorSource source;
    const ErrorCode code = OpenPhysicalDrive(&source, diskNumber);
    if (code != err::kSuccess) {
        SetOpenResult(code);
        return code;
    }
    return OpenSource(std::move(source), partitionStart, partitionSectors, driveLetter);
}

ErrorCode CProfessionalNtfsRecovery::OpenSource(SectorSource source, uint64_t partitionStart,
                                                uint64_t sectorCount, uint16_t driveLetter) {
    // Open reads the sector size and the boot sector through the member, so the source is stored
    // first. The volume is attached to the address of this member, so the engine must stay where
    // it is while the volume is in use.
    source_ = std::move(source);
    const ErrorCode code = Open(partitionStart, sectorCount, driveLetter);
    SetOpenResult(code);
    return code;
}

// The sector size is the device's (512 when it gives none), never a boot sector's: the records
// found may belong to volumes whose boot sectors are long gone.
ErrorCode CProfessionalNtfsRecovery::Open(uint64_t partitionStart, uint64_t sectorCount,
                                          uint16_t driveLetter) {
    const uint32_t deviceSector = source_.sectorSize;
    bytesPerSector_ =
        deviceSector >= 512 && deviceSector <= kBootBytes && kBootBytes % deviceSector == 0
            ? static_cast<int>(deviceSector)
            : 512;
    recordSize_ = MftRecordBytes(bytesPerSector_);
    sectorsPerRecord_ = recordSize_ / bytesPerSector_;
    partitionStart_ = partitionStart;
    sectorCount_ = sectorCount;
    driveLetter_ = driveLetter;
    clusterGuess_ = InitialClusterGuess(sectorCount, bytesPerSector_);
    mftMap_.clear();
    recordBuffer_.assign(static_cast<size_t>(recordSize_), 0);

    NtfsGeometry geometry;
    geometry.bytesPerSector = static_cast<uint32_t>(bytesPerSector_);
    geometry.sectorsPerRecord = static_cast<uint32_t>(sectorsPerRecord_);
    geometry.recordSize = static_cast<uint32_t>(recordSize_);
    geometry.sectorsPerCluster = clusterGuess_;
    // Records of other volumes may lie anywhere on the source: every sector of it is readable.
    volume_.Attach(&source_, geometry, 0, source_.sectorCount);

    std::array<uint8_t, kBootBytes> boot{};
    uint64_t got = 0;
    if (const ErrorCode code =
            ReadSectors(kBootBytes / static_cast<uint32_t>(bytesPerSector_), source_, boot,
                        partitionStart, static_cast<uint32_t>(bytesPerSector_), &got)) {
        return code;
    }
    if (IsNtfsBootSector(boot)) {
        // A cluster size this engine cannot use leaves the MFT unplaced.
        const uint64_t spc =
            boot_sector::NtfsSectorsPerCluster(LoadU8(boot, boot_sector::kSectorsPerCluster));
        if (spc != 0) {
            const uint64_t key =
                partitionStart +
                SaturatingProduct(LoadLe64(boot, boot_sector::kNtfsMftCluster), spc);
            std::vector<MftExtent> runs;
            if (FindAttributeRuns(key, &runs) == err::kSuccess)
                mftMap_[key] = std::move(runs);
        }
    }
    return err::kSuccess;
}

ErrorCode CProfessionalNtfsRecovery::Scan(std::string_view) {
    return err::kSuccess;
}

uint32_t CProfessionalNtfsRecovery::FolderKey(const FoundFile* folder) const {
    return folder != nullptr ? folder->locator : mft::kRootFolder;
}

// Without a folder the listing asks for key 0, the store's smallest key: the root (5) whenever
// the root has children.
ErrorCode CProfessionalNtfsRecovery::ListChildren(const FoundFile* folder, int depth,
                                                  std::vector<FoundFile>* out) {
    if (folder != nullptr)
        return ScanLogEngine::ListChildren(folder, depth, out);
    if (out == nullptr || depth != 0)
        return err::kInvalidParameter;
    out->clear();
    if (!store_)
        return err::kSuccess;
    return store_->ListFolder(MakeRelationKey(0, 0), out);
}

ErrorCode CProfessionalNtfsRecovery::CountFiles(const FoundFile* folder, int depth, int* count) {
    return ScanLogEngine::CountFiles(folder, depth, count);
}

// Refused until a log store exists, so a callback set earlier does not reach the base engine and
// has to be set again.
ErrorCode CProfessionalNtfsRecovery::SetFindCallback(PercentCallback callback, void* user) {
    if (!store_)
        return err::kInvalidParameter;
    return ScanLogEngine::SetFindCallback(callback, user);
}

// Reports no free extent and leaves both outputs unwritten, so a caller must look at the return
// value before using them.
int CProfessionalNtfsRecovery::NextFreeExtent(uint64_t*, uint64_t*) {
    return 0;
}

ErrorCode CProfessionalNtfsRecovery::BuildAllocationMap() {
    return err::kSuccess;
}

DataRunFinder CProfessionalNtfsRecovery::RunFinder() {
    return [this](uint64_t sector, std::u16string_view stream, std::vector<MftExtent>* runs) {
        return FindAttributeRuns(sector, runs, stream);
    };
}

ErrorCode CProfessionalNtfsRecovery::Recover(const FoundFile* item,
                                             const std::filesystem::path& target,
                                             int outputSeparators) {
    // The callback copies one file through the attached volume; it too refers to this engine and
    // is good only for the duration of the call.
    return RecoverItem(*this, item, target, outputSeparators,
                       [this](const FoundFile& file, const std::filesystem::path& to) {
                           return CopyNtfsFile(volume_, RunFinder(), callbacks_, file, to);
                       });
}

ErrorCode CProfessionalNtfsRecovery::ExtractForPreview(const FoundFile* item, std::string* path,
                                                       std::span<uint8_t> buffer, size_t* byteCount,
                                                       PercentCallback callback, void* user) {
    return ExtractNtfsPreview(volume_, RunFinder(), item, path, buffer, byteCount, callback, user,
                              registry_.root());
}

}  // namespace torvane
