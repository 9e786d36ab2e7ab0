// Copying found files out: recovery, preview extraction and the volume bitmap.
#include <algorithm>
#include <new>

#include "ntfs/fast_ntfs_recovery.h"
#include "ntfs/file_copy.h"
#include "ntfs/file_data.h"

namespace torvane {

ErrorCode CFastNtfsRecovery::CopyFile(const FoundFile& file, const std::filesystem::path& target) {
    return CopyNtfsFile(volume_, RunFinder(), callbacks_, file, target);
}

ErrorCode CFastNtfsRecovery::ExtractForPreview(const FoundFile* item, std::string* path,
                                               std::span<uint8_t> buffer, size_t* byteCount,
                                               PercentCallback callback, void* user) {
    return ExtractNtfsPreview(volume_, RunFinder(), item, path, buffer, byteCount, callback, user,
                              registry_.root());
}

DataRunFinder CFastNtfsRecovery::RunFinder() {
    return [this](uint64_t sector, std::u16string_view stream, std::vector<MftExtent>* runs) {
        return stream.empty() ? volume_.FindAttributeRuns(sector, mft::kData, runs)
                              : volume_.FindStreamRuns(sector, stream, runs);
    };
}

ErrorCode CFastNtfsRecovery::BuildAllocationMap() {
    if (!volume_.IsAttached())
        return err::kInvalidParameter;
    const uint64_t sector = volume_.MftRecordToSector(mft::kVolumeBitmap);
    std::vector<MftExtent> extents;
    if (const ErrorCode code = volume_.FindAttributeRuns(sector, mft::kData, &extents))
        return code;
    const NtfsGeometry& g = volume_.geometry();
    const auto spc = static_cast<uint64_t>(g.sectorsPerCluster);
    uint64_t allocatedSectors = 0;
    for (const MftExtent& e : extents)
        allocatedSectors =
            std::max(allocatedSectors, allocatedSectors + SaturatingProduct(e.length, spc));
    // The bitmap never needs more than one bit per cluster of the volume, rounded up to clusters;
    // damaged runs claiming more are cut there.
    const uint64_t clusters = sectorCount_ / spc + 1;
    const uint64_t neededSectors =
        ((clusters + 7) / 8 + g.ClusterBytes() - 1) / g.ClusterBytes() * spc;
    allocatedSectors = std::min(allocatedSectors, neededSectors);
    const uint64_t allocated = allocatedSectors * g.bytesPerSector;
    uint64_t mapBytes = 0;
    if (const ErrorCode code = ReadDataSize(volume_, sector, &mapBytes))
        return code;
    std::vector<uint8_t> map;
    try {
        map.assign(static_cast<size_t>(allocated), 0);
    } catch (const std::bad_alloc&) {
        return err::kNotEnoughMemory;
    }
    uint64_t offset = 0;
    uint64_t cluster = 0;
    for (const MftExtent& e : extents) {
        cluster += static_cast<uint64_t>(e.delta);
        const uint64_t sectors =
            std::min(SaturatingProduct(e.length, spc), (allocated - offset) / g.bytesPerSector);
        if (sectors == 0)
            break;
        if (!e.sparse) {
            uint64_t got = 0;
            // A part that cannot be read stays zero (free) and does not stop the map.
            static_cast<void>(volume_.ReadVolumeSectors(
                partitionStart_ + cluster * spc, sectors,
                std::span<uint8_t>(map).subspan(static_cast<size_t>(offset)), &got));
        }
        // Later runs keep their place in the map even when this one could not be read.
        offset += sectors * g.bytesPerSector;
    }
    allocationMap_ = std::move(map);
    allocationMapBytes_ = std::min(mapBytes, allocated);
    return err::kSuccess;
}

}  // namespace torvane
