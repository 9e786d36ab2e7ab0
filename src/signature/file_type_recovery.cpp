#include "signature/file_type_recovery.h"

#include <algorithm>
#include <iterator>

#include "engine/recovery_target.h"
#include "results/log_names.h"
#include "results/relation.h"
#include "signature/carve_context.h"
#include "signature/carved_file_copy.h"
#include "signature/signature.h"

namespace torvane {
namespace {

// The types whose length comes from a header field: compound documents (0, 2, 3, 5), wav, avi,
// asf, swf, bmp, cab, ttf and ico.
constexpr int kHeaderLengthTypes[] = {0, 2, 3, 5, 21, 22, 24, 26, 29, 33, 45, 46};

bool IsHeaderLengthType(int typeCode) {
    return std::find(std::begin(kHeaderLengthTypes), std::end(kHeaderLengthTypes), typeCode) !=
           std::end(kHeaderLengthTypes);
}

// Callers cast the size to an unsigned type afterwards, so zero and negative values have to be
// refused first.
bool ValidSectorSize(int sectorSize) {
    return sectorSize > 0 && sectorSize <= kMaxSectorSize;
}

}  // namespace

uint64_t CarveSkipSectors(int typeCode, uint64_t length, int sectorSize, bool exactEnd) {
    if ((IsHeaderLengthType(typeCode) && !exactEnd) || sectorSize <= 0)
        return 1;
    const auto size = static_cast<uint64_t>(sectorSize);
    // Never 0: the sweep must move on even after a file measured empty.
    return std::max<uint64_t>(1, length / size + (length % size != 0));
}

CFileTypeRecovery::CFileTypeRecovery(ScanLogRegistry& registry) : ScanLogEngine(registry) {}

// The base class flushes and closes the store.
CFileTypeRecovery::~CFileTypeRecovery() {
    source_.Close();
}

// The source is taken over and a store is opened even when opening the source failed; the caller
// then gets the source's error rather than the store's.
ErrorCode CFileTypeRecovery::OpenWithLog(ErrorCode sourceResult, SectorSource source,
                                         std::string_view logName, uint16_t driveLetter) {
    driveLetter_ = driveLetter;
    source_ = std::move(source);
    SetOpenResult(sourceResult);
    const ErrorCode stored = OpenNewStore(logName);
    // A store that cannot take records would drop every hit: that is a failed open too.
    return sourceResult != err::kSuccess ? sourceResult : stored;
}

ErrorCode CFileTypeRecovery::OpenImage(const std::filesystem::path& imagePath,
                                       uint16_t driveLetter) {
    SectorSource source;
    const ErrorCode opened = OpenImageFile(imagePath, &source);
    partitionStart_ = 0;
    // An image counts as one partition from sector 0 to its end. The count must be read before the
    // source is moved away below.
    partitionSectors_ = source.sectorCount;
    return OpenWithLog(opened, std::move(source), LogNameNow(kFileTypeLogPrefix, 0), driveLetter);
}

ErrorCode CFileTypeRecovery::OpenDisk(int diskNumber, uint64_t partitionStart,
                                      uint64_t partitionSectors, uint16_t driveLetter) {
    SectorSource source;
    const ErrorCode opened = OpenPhysicalDrive(&source, diskNumber);
    partitionStart_ = partitionStart;
    partitionSectors_ = partitionSectors;
    return OpenWithLog(opened, std::move(source),
                       LogNameNow(kFileTypeLogPrefix, static_cast<int64_t>(partitionStart)),
                       driveLetter);
}

ErrorCode CFileTypeRecovery::OpenSource(SectorSource source, uint64_t partitionStart,
                                        uint64_t sectorCount, uint16_t driveLetter) {
    partitionStart_ = partitionStart;
    partitionSectors_ = sectorCount;
    // The source arrives already opened, so its state stands in for an open result. It has to be
    // tested before the move.
    const ErrorCode opened = source.IsOpen() ? err::kSuccess : err::kInvalidHandle;
    return OpenWithLog(opened, std::move(source),
                       LogNameNow(kFileTypeLogPrefix, static_cast<int64_t>(partitionStart)),
                       driveLetter);
}

ErrorCode CFileTypeRecovery::OpenDiskLog(int sectorSize, int diskNumber, std::string_view logName,
                                         uint16_t driveLetter) {
    // Checked before anything changes, so a refused size leaves the present source, store and
    // sector size as they were.
    if (!ValidSectorSize(sectorSize))
        return err::kInvalidParameter;
    // Records of a reopened log may be copied or previewed before CarveAt is called, and their
    // start sectors count in units of this size.
    sectorSize_ = sectorSize;
    SectorSource source;
    const ErrorCode opened = OpenPhysicalDrive(&source, diskNumber);
    return OpenWithLog(opened, std::move(source), logName, driveLetter);
}

ErrorCode CFileTypeRecovery::OpenImageLog(int sectorSize, const std::filesystem::path& imagePath,
                                          std::string_view logName, uint16_t driveLetter) {
    if (!ValidSectorSize(sectorSize))
        return err::kInvalidParameter;
    sectorSize_ = sectorSize;
    SectorSource source;
    const ErrorCode opened = OpenImageFile(imagePath, &source);
    return OpenWithLog(opened, std::move(source), logName, driveLetter);
}

ErrorCode CFileTypeRecovery::SetCallbacks(ProgressCallback progress, RecoverCallback recover,
                                          void* user, int scale) {
    // The base only stores them and returns 0.
    static_cast<void>(ScanLogEngine::SetCallbacks(progress, recover, user, scale));
    context_.SetCallbacks(progress, user, scale);
    return err::kSuccess;
}

ErrorCode CFileTypeRecovery::SetFindCallback(PercentCallback callback, void* user) {
    // The base only stores the callback (and hands it to the store once there is one): 0.
    static_cast<void>(ScanLogEngine::SetFindCallback(callback, user));
    return store_ ? err::kSuccess : err::kInvalidParameter;
}

ErrorCode CFileTypeRecovery::Scan(std::string_view /*existingLog*/) {
    return err::kSuccess;
}

ErrorCode CFileTypeRecovery::ListChildren(const FoundFile* folder, int depth,
                                          std::vector<FoundFile>* out) {
    if (out == nullptr)
        return err::kInvalidParameter;
    out->clear();
    // Carved files hang in the root only; ListFolder flushes the log first.
    if (folder != nullptr || depth != 0 || !store_)
        return err::kSuccess;
    return store_->ListFolder(MakeRelationKey(0, 0), out);
}

ErrorCode CFileTypeRecovery::CountFiles(const FoundFile* folder, int depth, int* count) {
    if (count == nullptr)
        return err::kInvalidParameter;
    *count = 0;
    // As in ListChildren: CountFolderFiles flushes the log first.
    if (folder != nullptr || depth != 0 || !store_)
        return err::kSuccess;
    uint64_t files = 0;
    const ErrorCode code = store_->CountFolderFiles(MakeRelationKey(0, 0), &files);
    *count = static_cast<int>(std::min<uint64_t>(files, INT32_MAX));
    return code;
}

ErrorCode CFileTypeRecovery::GetFolderPath(const FoundFile* /*item*/, std::string* /*path*/) {
    return err::kSuccess;
}

// There are no folders to tell apart, so each one gets the same key.
uint32_t CFileTypeRecovery::FolderKey(const FoundFile* /*folder*/) const {
    return 0;
}

ErrorCode CFileTypeRecovery::Recover(const FoundFile* item, const std::filesystem::path& target,
                                     int /*outputSeparators*/) {
    // CopyCarvedFile expects the target's folder to exist. A failure here is returned without a
    // recover callback.
    if (const ErrorCode code = CreateFolderTree(target.parent_path()))
        return code;
    if (item == nullptr) {
        // Reported in percent, as CopyCarvedFile reports.
        if (callbacks_.recover != nullptr)
            callbacks_.recover(callbacks_.user, 100, 100, err::kInvalidParameter,
                               target.string().c_str());
        return err::kInvalidParameter;
    }
    // Reads the engine's own source, not the one passed to CarveAt, so both must number their
    // sectors alike for entrySector to lead to the file.
    return CopyCarvedFile(source_, static_cast<uint32_t>(sectorSize_), *item, target, callbacks_);
}

// No allocation is tracked, so there is no extent to offer and both outputs stay untouched.
int CFileTypeRecovery::NextFreeExtent(uint64_t* /*sector*/, uint64_t* /*length*/) {
    return 0;
}

ErrorCode CFileTypeRecovery::BuildAllocationMap() {
    return err::kSuccess;
}

ErrorCode CFileTypeRecovery::ExtractForPreview(const FoundFile* item, std::string* path,
                                               std::span<uint8_t> buffer, size_t* byteCount,
                                               PercentCallback callback, void* user) {
    return ExtractCarvedPreview(source_, static_cast<uint32_t>(sectorSize_), item, registry_.root(),
                                path, buffer, byteCount, callback, user);
}

ErrorCode CFileTypeRecovery::CarveAt(int sectorSize, std::span<const uint8_t> sector, uint64_t lba,
                                     uint64_t sectorsDone, uint64_t sectorsTotal,
                                     uint64_t secondsLeft, SectorSource& source,
                                     uint64_t* skipSectors, uint64_t* filesFound) {
    if (!ValidSectorSize(sectorSize) || sector.size() < static_cast<size_t>(sectorSize) ||
        skipSectors == nullptr || filesFound == nullptr)
        return err::kInvalidParameter;
    // Without a log a hit could not be kept: the sweep moves on as after a miss.
    if (!store_)
        return err::kInvalidHandle;
    sectorSize_ = sectorSize;
    std::string name;
    int typeCode = kUnknownType;
    uint64_t length = 0;
    bool exactEnd = false;
    if (const ErrorCode code = IdentifyAndMeasure(
            context_, sectorSize, source, sector.first(static_cast<size_t>(sectorSize)), lba,
            sectorsDone, sectorsTotal, secondsLeft, *filesFound, &name, &typeCode, &length,
            &exactEnd))
        return code;
    FoundFile record;
    record.driveLetter = driveLetter_;
    record.engineKind = engine_kind::kSignature;
    // Carving reads free space only: whatever it finds there was deleted.
    record.isDeleted = 1;
    record.contentOk = 1;
    record.clusterSize = kPlaceholderClusterSize;
    record.size = length;
    record.entrySector = lba;
    record.SetName(name);
    if (const ErrorCode code = store_->Append(&record))
        return code;
    store_->Relate(MakeRelationKey(0, 0), static_cast<int32_t>(record.recordNumber), 0);
    *skipSectors = CarveSkipSectors(typeCode, length, sectorSize, exactEnd);
    *filesFound += 1;
    return err::kSuccess;
}

}  // namespace torvane
