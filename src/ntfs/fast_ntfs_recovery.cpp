// Opening the volume and the slots that answer from the scan log.
#include "ntfs/fast_ntfs_recovery.h"

#include <array>

#include "engine/folder_recovery.h"
#include "ntfs/allocation_map.h"
#include "results/relation.h"

namespace torvane {
namespace {

constexpr size_t kBootBytes = 4096;
// The scan reads the MFT in pieces of this many records.
constexpr size_t kRecordsPerChunk = 1024;

}  // namespace

CFastNtfsRecovery::CFastNtfsRecovery(ScanLogRegistry& registry) : ScanLogEngine(registry) {}

CFastNtfsRecovery::~CFastNtfsRecovery() = default;

ErrorCode CFastNtfsRecovery::OpenImage(const std::filesystem::path& imagePath,
                                       uint16_t driveLetter) {
    ErrorCode code = OpenImageFile(imagePath, &source_);
    if (code == err::kSuccess)
        code = OpenVolume(0, source_.sectorCount, kImageSectorSize, driveLetter);
    SetOpenResult(code);
    return code;
}

ErrorCode CFastNtfsRecovery::OpenDisk(int diskNumber, uint64_t partitionStart,
                                      uint64_t partitionSectors, uint16_t driveLetter) {
    ErrorCode code = OpenPhysicalDrive(&source_, diskNumber);
    if (code == err::kSuccess)
        code = OpenVolume(partitionStart, partitionSectors, source_.sectorSize, driveLetter);
    SetOpenResult(code);
    return code;
}

// `partitionStart` and `sectorCount` are in units of the device's sectors; the volume works in
// its own sector size from the boot sector on.
ErrorCode CFastNtfsRecovery::OpenVolume(uint64_t partitionStart, uint64_t sectorCount,
                                        uint32_t deviceSectorSize, uint16_t driveLetter) {
    if (deviceSectorSize == 0 || kBootBytes % deviceSectorSize != 0)
        return err::kInvalidParameter;
    std::array<uint8_t, kBootBytes> boot{};
    uint64_t got = 0;
    if (const ErrorCode code = ReadSectors(kBootBytes / deviceSectorSize, source_, boot,
                                           partitionStart, deviceSectorSize, &got)) {
        return code;
    }
    NtfsGeometry geometry;
    if (const ErrorCode code = ParseNtfsBootSector(boot, &geometry)) {
        SetLastError(code);
        return code;
    }
    const uint64_t startByte = partitionStart * deviceSectorSize;
    // The volume is addressed in its own sectors: a start between two of them cannot be reached.
    if (startByte % geometry.bytesPerSector != 0) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    partitionStart_ = startByte / geometry.bytesPerSector;
    sectorCount_ = sectorCount * deviceSectorSize / geometry.bytesPerSector;
    driveLetter_ = driveLetter;
    volume_.Attach(&source_, geometry, partitionStart_, sectorCount_);
    chunkBuffer_.assign(static_cast<size_t>(geometry.recordSize) * kRecordsPerChunk, 0);
    // Without the MFT's runs the scan finds nothing; that is no reason to refuse the volume.
    static_cast<void>(volume_.LoadMftExtents());
    return err::kSuccess;
}

uint32_t CFastNtfsRecovery::FolderKey(const FoundFile* folder) const {
    return folder != nullptr ? folder->locator : mft::kRootFolder;
}

ErrorCode CFastNtfsRecovery::Recover(const FoundFile* item, const std::filesystem::path& target,
                                     int outputSeparators) {
    return RecoverItem(*this, item, target, outputSeparators,
                       [this](const FoundFile& file, const std::filesystem::path& to) {
                           return CopyFile(file, to);
                       });
}

int CFastNtfsRecovery::NextFreeExtent(uint64_t* sector, uint64_t* length) {
    if (sector == nullptr || length == nullptr)
        return 1;
    const auto spc = static_cast<uint64_t>(volume_.geometry().sectorsPerCluster);
    NextFreeRun(std::span<const uint8_t>(allocationMap_).first(allocationMapBytes_), spc,
                sectorCount_, sector, length);
    return 1;
}

}  // namespace torvane
