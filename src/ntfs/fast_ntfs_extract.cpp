// Copying found files out: recovery, preview extraction and the volume bitmap.
#include <algorithm>
#include <new>

#include "engine/preview_output.h"
#include "engine/recovery_target.h"
#include "ntfs/fast_ntfs_recovery.h"
#include "ntfs/file_data.h"

namespace torvane {
namespace {

int Percent(uint64_t done, uint64_t total) {
    return total > 0 ? static_cast<int>(done * 100 / total) : 100;
}

// The result of a stream whose runs ended before the file did: the output is short.
ErrorCode ShortOutputResult(uint64_t delivered, uint64_t wanted) {
    return delivered < wanted ? err::kHandleEof : err::kSuccess;
}

}  // namespace

ErrorCode CFastNtfsRecovery::CopyFile(const FoundFile& file, const std::filesystem::path& target) {
    const std::string targetText = target.string();
    RecoveryTarget out;
    if (const ErrorCode code = out.Open(target)) {
        callbacks_.Recovered(100, code, targetText);
        return code;
    }
    std::vector<uint8_t> data;
    ErrorCode result = ReadResidentData(volume_, file.entrySector, &data);
    bool cancelled = false;
    if (result == err::kSuccess) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(file.size, data.size()));
        result = out.Write(std::span<const uint8_t>(data).first(count));
        if (result == err::kSuccess)
            result = ShortOutputResult(count, file.size);
    } else if (result == mft_err::kNoResidentData) {
        const uint64_t size = file.size;
        result = StreamNonResidentData(
            volume_, file.entrySector, file.clusterSize, file.partitionStart, size,
            [&](std::span<const uint8_t> piece, uint64_t remaining) -> int {
                if (const ErrorCode code = out.Write(piece))
                    return code;
                // The last piece's call is the file's 100 % call unless an error follows.
                const int stop = remaining > 0 ? callbacks_.Recovered(
                                                     Percent(size - remaining, size), 0, targetText)
                                               : 0;
                cancelled = stop != 0;
                return stop;
            });
        if (result == err::kSuccess)
            result = ShortOutputResult(out.Written(), size);
    }
    const ErrorCode closed = out.Close();
    if (cancelled)
        return result;
    if (result == err::kSuccess)
        result = closed;
    // Every file that was not cancelled gets exactly one final call with its outcome.
    if (const int stop = callbacks_.Recovered(100, result, targetText); stop != 0 && result == 0)
        return stop;
    return result;
}

ErrorCode CFastNtfsRecovery::ExtractForPreview(const FoundFile* item, std::string* path,
                                               std::span<uint8_t> buffer, size_t* byteCount,
                                               PercentCallback callback, void* user) {
    if (item == nullptr || path == nullptr || byteCount == nullptr) {
        ReportPercent(callback, user, 100, err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    PreviewOutput out;
    ErrorCode result =
        out.Open(item->Name(), buffer.first(std::min(buffer.size(), *byteCount)), registry_.root());
    if (result != err::kSuccess) {
        out.Finish(result, path, byteCount);
        return result;
    }
    const uint64_t total = out.Amount(item->size);
    std::vector<uint8_t> data;
    result = ReadResidentData(volume_, item->entrySector, &data);
    bool cancelled = false;
    if (result == err::kSuccess) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(total, data.size()));
        result = out.Deliver(std::span<const uint8_t>(data).first(count));
        if (result == err::kSuccess)
            result = ShortOutputResult(count, total);
    } else if (result == mft_err::kNoResidentData) {
        result = StreamNonResidentData(
            volume_, item->entrySector, item->clusterSize, item->partitionStart, total,
            [&](std::span<const uint8_t> piece, uint64_t remaining) -> int {
                if (const ErrorCode code = out.Deliver(piece))
                    return code;
                const int stop =
                    remaining > 0 ? ReportPercent(callback, user, Percent(total - remaining, total))
                                  : 0;
                cancelled = stop != 0;
                return stop;
            });
        if (result == err::kSuccess)
            result = ShortOutputResult(out.Delivered(), total);
    }
    if (!cancelled) {
        if (const int stop = ReportPercent(callback, user, 100, result); stop != 0 && result == 0)
            result = stop;
    }
    out.Finish(result, path, byteCount);
    return result;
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
            volume_.ReadVolumeSectors(partitionStart_ + cluster * spc, sectors,
                                      std::span<uint8_t>(map).subspan(static_cast<size_t>(offset)),
                                      &got);
        }
        // Later runs keep their place in the map even when this one could not be read.
        offset += sectors * g.bytesPerSector;
    }
    allocationMap_ = std::move(map);
    allocationMapBytes_ = std::min(mapBytes, allocated);
    return err::kSuccess;
}

}  // namespace torvane
