#include "fat/fast_fat_recovery.h"

#include "disk/whole_disks.h"
#include "engine/folder_recovery.h"
#include "fat/file_extraction.h"
#include "fat/folder_walk.h"
#include "results/log_names.h"
#include "signature/carve_context.h"

namespace torvane {

CFastFatRecovery::CFastFatRecovery(ScanLogRegistry& registry) : registry_(registry) {}

CFastFatRecovery::~CFastFatRecovery() {
    // The content checks left the detectors pointing at this engine's source.
    CarveContext& context = CarveContext::Instance();
    if (context.source == &volume_.source)
        context.source = nullptr;
}

ErrorCode CFastFatRecovery::OpenImage(const std::filesystem::path& imagePath,
                                      uint16_t driveLetter) {
    if (opened_)
        return err::kSuccess;
    SectorSource source;
    if (const ErrorCode rc = OpenImageFile(imagePath, &source))
        return rc;
    const uint64_t sectors = source.sectorCount;
    return OpenSource(std::move(source), 0, sectors, driveLetter);
}

ErrorCode CFastFatRecovery::OpenDisk(int diskNumber, uint64_t partitionStart,
                                     uint64_t partitionSectors, uint16_t driveLetter) {
    if (opened_)
        return err::kSuccess;
    SectorSource source;
    if (const ErrorCode rc = OpenPhysicalDrive(&source, diskNumber))
        return rc;
    return OpenSource(std::move(source), partitionStart, partitionSectors, driveLetter);
}

ErrorCode CFastFatRecovery::OpenSource(SectorSource source, uint64_t partitionStart,
                                       uint64_t sectorCount, uint16_t driveLetter) {
    if (opened_)
        return err::kSuccess;
    opened_ = true;
    return OpenFatVolume(std::move(source), partitionStart, sectorCount, driveLetter, &volume_);
}

ErrorCode CFastFatRecovery::SetCallbacks(ProgressCallback progress, RecoverCallback recover,
                                         void* user, int scale) {
    callbacks_.Set(progress, recover, user, scale);
    return err::kSuccess;
}

ErrorCode CFastFatRecovery::OpenStore(std::string_view logName) {
    if (store_)
        store_->CloseStore();
    store_ = std::make_unique<ResultStore>(registry_);
    store_->SetFindCallback(callbacks_.percent, callbacks_.percentUser);
    return store_->OpenStore(logName);
}

ErrorCode CFastFatRecovery::Scan(std::string_view existingLog) {
    if (!existingLog.empty())
        return OpenStore(existingLog);
    const ErrorCode opened =
        OpenStore(LogNameNow(kFastLogPrefix, static_cast<int64_t>(volume_.partitionStart)));
    if (opened != err::kSuccess && !store_->IsOpen())
        return opened;
    FatFolderWalk walk(volume_, *store_, callbacks_);
    const ErrorCode result = walk.Run();
    store_->FlushStore();
    return result;
}

uint32_t CFastFatRecovery::FolderKey(const FoundFile* folder) const {
    if (folder == nullptr || folder->locator == 0)
        return volume_.geometry.rootCluster;
    return folder->locator;
}

ErrorCode CFastFatRecovery::ListChildren(const FoundFile* folder, int depth,
                                         std::vector<FoundFile>* out) {
    if ((folder == nullptr && depth != 0) || out == nullptr || depth < 0)
        return err::kInvalidParameter;
    out->clear();
    if (!store_)
        return err::kSuccess;
    store_->FlushStore();
    return store_->ListFolder(MakeRelationKey(FolderKey(folder), static_cast<uint32_t>(depth)),
                              out);
}

ErrorCode CFastFatRecovery::CountFiles(const FoundFile* folder, int depth, int* count) {
    if ((folder == nullptr && depth != 0) || count == nullptr || depth < 0)
        return err::kInvalidParameter;
    *count = 0;
    if (!store_)
        return err::kSuccess;
    store_->FlushStore();
    uint64_t files = 0;
    const ErrorCode rc = store_->CountFolderFiles(
        MakeRelationKey(FolderKey(folder), static_cast<uint32_t>(depth)), &files);
    *count = static_cast<int>(std::min<uint64_t>(files, INT32_MAX));
    return rc;
}

uint64_t CFastFatRecovery::GetItemCount() {
    return store_ ? store_->StoredCount() : 0;
}

ErrorCode CFastFatRecovery::GetFolderPath(const FoundFile* item, std::string* path) {
    if (item == nullptr || path == nullptr)
        return err::kInvalidParameter;
    path->clear();
    if (!store_)
        return err::kSuccess;
    store_->FlushStore();
    std::vector<FoundFile> chain;
    if (const ErrorCode rc = store_->FolderChain(item, &chain))
        return rc;
    *path = FolderPathFromChain(chain);
    return err::kSuccess;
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
    allocationMap_.NextFreeExtent(volume_, sector, length);
    return 1;
}

ErrorCode CFastFatRecovery::SetFindCallback(PercentCallback callback, void* user) {
    callbacks_.SetFind(callback, user);
    if (store_)
        store_->SetFindCallback(callback, user);
    return err::kSuccess;
}

ErrorCode CFastFatRecovery::FindByType(std::string_view typeFilter, std::vector<FoundFile>* out) {
    if (out == nullptr)
        return err::kInvalidParameter;
    out->clear();
    if (!store_)
        return err::kSuccess;
    store_->FlushStore();
    return store_->SelectByType(typeFilter, out);
}

ErrorCode CFastFatRecovery::BuildAllocationMap() {
    allocationMap_.Build(volume_);
    return err::kSuccess;
}

ErrorCode CFastFatRecovery::ExtractForPreview(const FoundFile* item, std::string* path,
                                              std::span<uint8_t> buffer, size_t* byteCount,
                                              PercentCallback callback, void* user) {
    return ExtractFatPreview(volume_, item, registry_.root(), path, buffer, byteCount, callback,
                             user);
}

std::string CFastFatRecovery::LogName() const {
    return store_ ? store_->MainPath().filename().string() : std::string();
}

}  // namespace torvane
