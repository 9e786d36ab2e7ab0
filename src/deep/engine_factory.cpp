#include "deep/engine_factory.h"

#include <vector>

#include "deep/professional_recovery.h"
#include "disk/sector_source.h"
#include "disk/volume_flush.h"
#include "engine/ext_recovery.h"
#include "fat/fast_fat_recovery.h"
#include "ntfs/fast_ntfs_recovery.h"

namespace torvane {

namespace {

ScanLogRegistry& RegistryOf(const EngineRequest& request) {
    return request.registry != nullptr ? *request.registry : ScanLogRegistry::Registry();
}

// Reads the first kDetectionBytes of the range starting at `lba` and classifies them. False when
// fewer bytes arrive; the read's error is in outcome->error.
bool ClassifyRange(SectorSource& source, uint64_t lba, EngineOutcome* outcome) {
    const uint32_t sectorSize = source.sectorSize;
    if (sectorSize == 0) {
        outcome->error = err::kInvalidParameter;
        return false;
    }
    const uint64_t sectors = (kDetectionBytes + sectorSize - 1) / sectorSize;
    std::vector<uint8_t> buffer(static_cast<size_t>(sectors) * sectorSize);
    uint64_t sectorsRead = 0;
    const ErrorCode read = ReadSectors(sectors, source, buffer, lba, sectorSize, &sectorsRead);
    if (read != err::kSuccess || sectorsRead * sectorSize < kDetectionBytes) {
        outcome->error = read != err::kSuccess ? read : err::kReadFault;
        return false;
    }
    outcome->kind = ClassifyFileSystem(std::span<const uint8_t>(buffer).first(kDetectionBytes));
    return true;
}

// The deep engine for a professional request, else the fast engine of the file system (none
// for kinds without one).
std::unique_ptr<IFileRecoveryParse> NewEngine(const EngineRequest& request,
                                              EngineOutcome* outcome) {
    if (request.professional)
        return std::make_unique<CProfessionalRecovery>(RegistryOf(request), request.root);
    switch (outcome->kind) {
        case FileSystemKind::kNtfs: return std::make_unique<CFastNtfsRecovery>(RegistryOf(request));
        case FileSystemKind::kFat: return std::make_unique<CFastFatRecovery>(RegistryOf(request));
        case FileSystemKind::kExt: return std::make_unique<CFastExtRecovery>();
        case FileSystemKind::kOther: break;
    }
    return nullptr;
}

// The caller's outcome, or `local` when it wants none; cleared either way.
EngineOutcome* FreshOutcome(EngineOutcome* outcome, EngineOutcome* local) {
    EngineOutcome* const result = outcome != nullptr ? outcome : local;
    *result = EngineOutcome{};
    return result;
}

}  // namespace

std::unique_ptr<IFileRecoveryParse> CreateEngineForDisk(int diskNumber, uint64_t partitionStart,
                                                        uint64_t partitionSectors,
                                                        uint16_t driveLetter,
                                                        const EngineRequest& request,
                                                        EngineOutcome* outcome) {
    EngineOutcome local;
    EngineOutcome* const result = FreshOutcome(outcome, &local);
    SectorSource disk;
    result->error = OpenPhysicalDrive(&disk, diskNumber, request.root);
    if (result->error != err::kSuccess)
        return nullptr;
    // What the file system still holds in its cache would be missing from the raw read.
    FlushVolume(request.root, diskNumber, partitionStart);
    if (!ClassifyRange(disk, partitionStart, result))
        return nullptr;
    std::unique_ptr<IFileRecoveryParse> engine = NewEngine(request, result);
    // An engine whose own open failed is still returned: it answers every later call with an
    // error code of its own. The outcome keeps the open's result for the caller's message.
    if (engine)
        result->openError =
            engine->OpenDisk(diskNumber, partitionStart, partitionSectors, driveLetter);
    return engine;
}

std::unique_ptr<IFileRecoveryParse> CreateEngineForImage(const std::filesystem::path& imagePath,
                                                         uint16_t driveLetter,
                                                         const EngineRequest& request,
                                                         EngineOutcome* outcome) {
    EngineOutcome local;
    EngineOutcome* const result = FreshOutcome(outcome, &local);
    SectorSource image;
    result->error = OpenImageFile(imagePath, &image);
    if (result->error != err::kSuccess || !ClassifyRange(image, 0, result))
        return nullptr;
    std::unique_ptr<IFileRecoveryParse> engine = NewEngine(request, result);
    if (engine)
        result->openError = engine->OpenImage(imagePath, driveLetter);
    return engine;
}

}  // namespace torvane
