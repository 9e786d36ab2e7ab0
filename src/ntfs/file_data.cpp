#include "ntfs/file_data.h"

#include <algorithm>
#include <utility>

#include "platform/binary.h"

namespace torvane {
namespace {

// The $DATA attribute of a stream of a loaded record, if any.
bool FindData(std::span<const uint8_t> record, std::u16string_view stream, MftAttribute* out,
              bool* damaged) {
    const size_t end = AttributeChainEnd(record);
    if (end != 0 && FindDataStream(record, end, stream, out))
        return true;
    AttributeWalker walker(record, end);
    MftAttribute skipped;
    while (walker.Next(&skipped)) {
        // Walked to its end once more only to tell a damaged chain from one without data.
    }
    *damaged = walker.damaged() || end == 0;
    return false;
}

}  // namespace

ErrorCode ReadResidentData(MftVolume& volume, uint64_t sector, std::u16string_view stream,
                           std::vector<uint8_t>* data) {
    std::vector<uint8_t> record(volume.recordSize());
    // A failed read leaves a buffer without the signature.
    if (volume.LoadRecord(sector, record) != err::kSuccess)
        return mft_err::kNoResidentData;
    MftAttribute attribute;
    bool damaged = false;
    bool found = FindData(record, stream, &attribute, &damaged);
    // A stream the record does not hold lies where its attribute list puts it.
    std::vector<uint8_t> holder;
    if (!stream.empty() && !damaged && (!found || attribute.Name() != stream) &&
        volume.LoadListedStream(record, stream, &holder, &attribute) == err::kSuccess)
        found = true;
    if (!found)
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
    if (const ErrorCode code = volume.LoadRecord(sector, record))
        return code;
    MftAttribute attribute;
    bool damaged = false;
    if (!FindData(record, {}, &attribute, &damaged))
        return err::kInvalidParameter;
    *size = attribute.DataSize();
    return err::kSuccess;
}

DataRunReader::DataRunReader(MftVolume& volume, std::vector<MftExtent> extents,
                             uint64_t clusterBytes, uint64_t partitionStart, uint64_t size)
    : volume_(volume),
      extents_(std::move(extents)),
      clusterBytes_(clusterBytes),
      partitionStart_(partitionStart),
      remaining_(size) {}

ErrorCode DataRunReader::Next(std::span<const uint8_t>* piece) {
    *piece = {};
    const uint32_t sectorSize = volume_.bytesPerSector();
    if (sectorSize == 0 || clusterBytes_ == 0 || clusterBytes_ % sectorSize != 0)
        return err::kInvalidParameter;
    while (runBytes_ == 0) {
        if (extent_ == extents_.size())
            return err::kHandleEof;
        const MftExtent& extent = extents_[extent_++];
        cluster_ += static_cast<uint64_t>(extent.delta);
        runBytes_ = SaturatingProduct(extent.length, clusterBytes_);
        sectorsDone_ = 0;
    }
    const MftExtent& extent = extents_[extent_ - 1];
    buffer_.resize(kReadPieceBytes);
    const uint64_t wanted = std::min<uint64_t>(runBytes_, kReadPieceBytes);
    uint64_t got = 0;
    if (extent.sparse) {
        std::fill_n(buffer_.begin(), wanted, uint8_t{0});
        got = wanted;
    } else {
        const uint64_t sectors = wanted / sectorSize;
        const uint64_t lba =
            cluster_ * (clusterBytes_ / sectorSize) + sectorsDone_ + partitionStart_;
        uint64_t read = sectors;
        if (placed_ != nullptr)
            placed_->push_back({lba * sectorSize, sectors * sectorSize});
        else if (const ErrorCode code = volume_.ReadVolumeSectors(lba, sectors, buffer_, &read))
            return code;
        if (read == 0)
            return err::kReadFault;
        got = read * sectorSize;
        sectorsDone_ += read;
    }
    runBytes_ -= got;
    const uint64_t used = std::min(got, remaining_);
    remaining_ -= used;
    *piece = std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(used));
    return err::kSuccess;
}

ErrorCode StreamNonResidentData(MftVolume& volume, uint64_t entrySector, uint64_t clusterBytes,
                                uint64_t partitionStart, uint64_t size, const DataSink& sink) {
    std::vector<MftExtent> extents;
    if (const ErrorCode code = volume.FindAttributeRuns(entrySector, mft::kData, &extents))
        return code;
    DataRunReader reader(volume, std::move(extents), clusterBytes, partitionStart, size);
    while (reader.Remaining() > 0) {
        std::span<const uint8_t> piece;
        const ErrorCode code = reader.Next(&piece);
        // Runs that end before the size leave the output short.
        if (code == err::kHandleEof)
            return err::kSuccess;
        if (code != err::kSuccess)
            return code;
        if (const int stop = sink(piece, reader.Remaining()))
            return stop;
    }
    return err::kSuccess;
}

}  // namespace torvane
