/*
 * Loads one file record and serves its first data attribute in one of two ways: the small value
 * stored inside it is copied out whole, while larger content is pushed through a reused buffer to
 * a caller's sink. The record readers share one attribute search, which tells a missing data
 * attribute from a damaged chain. Streaming turns relative extents into absolute sectors by
 * summing deltas in list order, so the extents must be complete and in order.
 */
#include "ntfs/file_data.h"

#include <algorithm>

#include "platform/binary.h"

namespace torvane {
namespace {

// The first $DATA attribute of a loaded record, if any.
bool FindFirstData(std::span<const uint8_t> record, MftAttribute* out, bool* damaged) {
    // A chain end of 0 stops the walker at once without marking damage, so a bad header is tested
    // for separately after the loop.
    AttributeWalker walker(record, AttributeChainEnd(record));
    while (walker.Next(out)) {
        if (out->type == mft::kData)
            return true;
    }
    *damaged = walker.damaged() || AttributeChainEnd(record) == 0;
    return false;
}

}  // namespace

ErrorCode ReadResidentData(MftVolume& volume, uint64_t sector, std::vector<uint8_t>* data) {
    std::vector<uint8_t> record(volume.recordSize());
    // A failed read leaves a buffer without the signature.
    if (volume.LoadRecord(sector, record) != err::kSuccess)
        return mft_err::kNoResidentData;
    MftAttribute attribute;
    bool damaged = false;
    if (!FindFirstData(record, &attribute, &damaged))
        return damaged ? err::kInvalidParameter : mft_err::kNoResidentData;
    if (attribute.NonResident())
        return mft_err::kNoResidentData;
    if (!attribute.HasResidentValue())
        return err::kInvalidParameter;
    const std::span<const uint8_t> value = attribute.ResidentValueWithPadding();
    if (value.size() >= volume.recordSize())
        return err::kInvalidParameter;
    data->assign(value.begin(), value.end());
    return err::kSuccess;
}

ErrorCode ReadDataSize(MftVolume& volume, uint64_t sector, uint64_t* size) {
    std::vector<uint8_t> record(volume.recordSize());
    // A load failure is passed on unchanged here, whereas ReadResidentData folds it into its own
    // code.
    if (const ErrorCode code = volume.LoadRecord(sector, record))
        return code;
    MftAttribute attribute;
    bool damaged = false;
    if (!FindFirstData(record, &attribute, &damaged))
        return err::kInvalidParameter;
    *size = attribute.DataSize();
    return err::kSuccess;
}

ErrorCode StreamNonResidentData(MftVolume& volume, uint64_t entrySector, uint64_t clusterBytes,
                                uint64_t partitionStart, uint64_t size, const DataSink& sink) {
    std::vector<MftExtent> extents;
    if (const ErrorCode code = volume.FindAttributeRuns(entrySector, mft::kData, &extents))
        return code;
    return StreamDataRuns(volume, extents, clusterBytes, partitionStart, size, sink);
}

ErrorCode StreamDataRuns(MftVolume& volume, const std::vector<MftExtent>& extents,
                         uint64_t clusterBytes, uint64_t partitionStart, uint64_t size,
                         const DataSink& sink) {
    uint64_t remaining = size;
    // Tested before the geometry, so an empty file succeeds even with an unusable cluster size,
    // and the sink is not called.
    if (remaining == 0)
        return err::kSuccess;
    const uint32_t sectorSize = volume.bytesPerSector();
    if (clusterBytes == 0 || clusterBytes % sectorSize != 0)
        return err::kInvalidParameter;
    const uint64_t sectorsPerCluster = clusterBytes / sectorSize;
    std::vector<uint8_t> buffer(kReadPieceBytes);
    uint64_t cluster = 0;
    for (const MftExtent& extent : extents) {
        // Unsigned addition handles negative deltas by wrapping: 100 then -20 gives cluster 80. A
        // sparse run adds 0 and leaves the position for the next run.
        cluster += static_cast<uint64_t>(extent.delta);
        uint64_t runBytes = SaturatingProduct(extent.length, clusterBytes);
        uint64_t sectorsDone = 0;
        while (runBytes > 0 && remaining > 0) {
            // The piece is not cut to `remaining`, because reads are in whole sectors. With 5000
            // bytes left in an 8192-byte run, 8192 are read and `used` trims the delivery to 5000.
            const uint64_t piece = std::min<uint64_t>(runBytes, kReadPieceBytes);
            uint64_t got = 0;
            if (extent.sparse) {
                std::fill_n(buffer.begin(), piece, uint8_t{0});
                got = piece;
            } else {
                const uint64_t sectors = piece / sectorSize;
                // Cluster 100 at 8 sectors per cluster in a partition starting at 2048 gives
                // sector 2848; after 128 sectors are done, the next piece starts at 2976.
                const uint64_t lba = cluster * sectorsPerCluster + sectorsDone + partitionStart;
                uint64_t read = 0;
                if (const ErrorCode code = volume.ReadVolumeSectors(lba, sectors, buffer, &read)) {
                    return code;
                }
                // Without this test a read of no sectors would leave `runBytes` unchanged and the
                // loop would not end.
                if (read == 0)
                    return err::kReadFault;
                got = read * sectorSize;
                sectorsDone += read;
            }
            runBytes -= got;
            const uint64_t used = std::min(got, remaining);
            remaining -= used;
            // `remaining` is lowered first, so the sink sees 0 with the last piece. The span is
            // overwritten by the next piece.
            if (const int stop =
                    sink(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(used)),
                         remaining)) {
                return stop;
            }
        }
        if (remaining == 0)
            break;
    }
    // Runs that ended early also arrive here; the sign of it is a last `remaining` above 0, or no
    // sink call at all.
    return err::kSuccess;
}

}  // namespace torvane
