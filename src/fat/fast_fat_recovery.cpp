#include "fat/fast_fat_recovery.h"

#include "disk/whole_disks.h"
#include "engine/folder_recovery.h"
#include "fat/file_extraction.h"
#include "fat/folder_walk.h"
#include "results/log_names.h"

namespace torvane {

CFastFatRecovery::CFastFatRecovery(ScanLogRegistry& registry) : ScanLogEngine(registry) {}

ErrorCode CFastFatRecovery::OpenImage(const std::filesystem::path& imagePath,
                                      uint16_t driveLetter) {
    if (opened_)
        return err::kSuccess;
    SectorSource source;
    if (const ErrorCode rc = OpenImageFile(imagePath, &source)) {
        // opened_ is still false here, so a later open call can try again.
        SetOpenResult(rc);
        return rc;
    }
    // Read before the call, since the order in which arguments are evaluated is unspecified and
    // the move could empty `source` first.
    const uint64_t sectors = source.sectorCount;
    return OpenSource(std::move(source), 0, sectors, driveLetter);
}

ErrorCode CFastFatRecovery::OpenDisk(int diskNumber, uint64_t partitionStart,
                                     uint64_t partitionSectors, uint16_t driveLetter) {
    if (opened_)
        return err::kSuccess;
    SectorSource source;
    if (const ErrorCode rc = OpenPhysicalDrive(&source, diskNumber)) {
        SetOpenResult(rc);
        return rc;
    }
    return OpenSource(std::move(source), partitionStart, partitionSectors, driveLetter);
}

ErrorCode CFastFatRecovery::OpenSource(SectorSource source, uint64_t partitionStart,
                                       uint64_t sectorCount, uint16_t driveLetter) {
    if (opened_)
        return err::kSuccess;
    // Set whatever OpenFatVolume returns, so volume_ is filled at most once; Scan learns of a
    // failure through OpenResult.
    opened_ = true;
    SetOpenResult(
        OpenFatVolume(std::move(source), partitionStart, sectorCount, driveLetter, &volume_));
    return OpenResult();
}

ErrorCode CFastFatRecovery::Scan(std::string_view existingLog) {
    walkedSectors_.Clear();
    if (!existingLog.empty())
        return OpenNewStore(existingLog);
    if (const ErrorCode open = OpenResult())
        return open;
    const ErrorCode opened =
        OpenNewStore(LogNameNow(kFastLogPrefix, static_cast<int64_t>(volume_.partitionStart)));
    if (opened != err::kSuccess && !store_->IsOpen())
        return opened;
    FatFolderWalk walk(volume_, store_.get(), callbacks_, walkedSectors_);
    const ErrorCode result = walk.Run();
    // Records that cannot be written are lost to the log: the scan fails with that, after a
    // cancel too, since the log kept for the listings is incomplete.
    return FirstError(store_->FlushStore(), result);
}

void CFastFatRecovery::WalkFolderSectorsAgain() {
    walkedSectors_.Clear();
    if (OpenResult() != err::kSuccess)
        return;
    const EngineCallbacks quiet;
    FatFolderWalk walk(volume_, nullptr, quiet, walkedSectors_);
    static_cast<void>(walk.Run());
}

uint32_t CFastFatRecovery::FolderKey(const FoundFile* folder) const {
    // Locator 0 means the root as well, so with root cluster 2 both a null folder and locator 0
    // give key 2.
    if (folder == nullptr || folder->locator == 0)
        return volume_.geometry.rootCluster;
    return folder->locator;
}

ErrorCode CFastFatRecovery::Recover(const FoundFile* item, const std::filesystem::path& target,
                                    int outputSeparators) {
    return RecoverItem(*this, item, target, outputSeparators,
                       [this](const FoundFile& file, const std::filesystem::path& path) {
                           return CopyFatFile(volume_, file, path, callbacks_);
                       });
}

int CFastFatRecovery::NextFreeExtent(uint64_t* sector, uint64_t* length) {
    if (sector == nullptr || length == nullptr)
        return 1;
    // The answer is in the outputs: the return value is 1 in every case, and a length of 0 means
    // no free run was found.
    allocationMap_.NextFreeExtent(volume_, sector, length);
    return 1;
}

ErrorCode CFastFatRecovery::BuildAllocationMap() {
    allocationMap_.Build(volume_);
    return err::kSuccess;
}

ErrorCode CFastFatRecovery::ExtractForPreview(const FoundFile* item, std::string* path,
                                              std::span<uint8_t> buffer, size_t* byteCount,
                                              PercentCallback callback, void* user) {
    // Progress goes to the callback passed in, not to the engine's own callbacks_.
    return ExtractFatPreview(volume_, item, registry_.root(), path, buffer, byteCount, callback,
                             user);
}

}  // namespace torvane
