#include "engine/ext_recovery.h"

namespace torvane {

ErrorCode CFastExtRecovery::OpenImage(const std::filesystem::path&, uint16_t) {
    return 0;
}

ErrorCode CFastExtRecovery::OpenDisk(int diskNumber, uint64_t partitionStart,
                                     uint64_t partitionSectors, uint16_t driveLetter) {
    // Stored before the open, so the getters return these values even when the open fails.
    partitionStart_ = partitionStart;
    partitionSectors_ = partitionSectors;
    driveLetter_ = driveLetter;
    return OpenPhysicalDrive(&disk_, diskNumber);
}

ErrorCode CFastExtRecovery::ListChildren(const FoundFile*, int, std::vector<FoundFile>* out) {
    if (out != nullptr)
        out->clear();
    return 0;
}

ErrorCode CFastExtRecovery::CountFiles(const FoundFile*, int, int* count) {
    if (count != nullptr)
        *count = 0;
    return 0;
}

ErrorCode CFastExtRecovery::FindByType(std::string_view, std::vector<FoundFile>* out) {
    if (out != nullptr)
        out->clear();
    return 0;
}

ErrorCode CFastExtRecovery::FindRefsByType(std::string_view, FoundRefs* out) {
    if (out != nullptr)
        out->Clear();
    return 0;
}

ErrorCode CFastExtRecovery::ReadFound(std::span<const FoundRef> refs, std::vector<FoundFile>* out) {
    if (out != nullptr)
        out->clear();
    return refs.empty() ? err::kSuccess : err::kReadFault;
}

ErrorCode CFastExtRecovery::ExtractForPreview(const FoundFile*, std::string*, std::span<uint8_t>,
                                              size_t* byteCount, PercentCallback, void*) {
    if (byteCount != nullptr)
        *byteCount = 0;
    return 0;
}

}  // namespace torvane
