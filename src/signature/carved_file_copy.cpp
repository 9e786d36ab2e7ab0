#include "signature/carved_file_copy.h"

#include <algorithm>

#include "engine/preview_output.h"
#include "engine/recovery_target.h"
#include "signature/carve_context.h"

namespace torvane {
namespace {

int Percent(uint64_t done, uint64_t total) {
    return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

}  // namespace

CarvedDataReader::CarvedDataReader(SectorSource& source, uint32_t sectorSize, uint64_t startLba,
                                   uint64_t amount)
    : source_(source), sectorSize_(sectorSize), lba_(startLba), remaining_(amount) {}

ErrorCode CarvedDataReader::Next(std::span<const uint8_t>* piece) {
    *piece = {};
    if (sectorSize_ == 0 || sectorSize_ > static_cast<uint32_t>(kMaxSectorSize))
        return err::kInvalidParameter;
    if (!source_.IsOpen())
        return err::kInvalidHandle;
    const uint64_t chunkSectors = std::max<uint64_t>(1, kReadPieceBytes / sectorSize_);
    const uint64_t wantedSectors =
        std::min(chunkSectors, remaining_ / sectorSize_ + (remaining_ % sectorSize_ != 0));
    // A measured size may run past the end of the source; what lies inside is still recovered.
    const uint64_t available = lba_ < source_.sectorCount ? source_.sectorCount - lba_ : 0;
    const uint64_t count = std::min(wantedSectors, available);
    if (count == 0)
        return err::kHandleEof;
    buffer_.resize(static_cast<size_t>(count * sectorSize_));
    uint64_t got = 0;
    if (const ErrorCode code = ReadSectors(count, source_, buffer_, lba_, sectorSize_, &got))
        return code;
    if (got != count)
        return err::kReadFault;
    lba_ += count;
    const size_t taken = static_cast<size_t>(std::min<uint64_t>(remaining_, buffer_.size()));
    remaining_ -= taken;
    *piece = std::span<const uint8_t>(buffer_.data(), taken);
    return err::kSuccess;
}

ErrorCode CopyCarvedFile(SectorSource& source, uint32_t sectorSize, const FoundFile& file,
                         const std::filesystem::path& target, const EngineCallbacks& given) {
    // The progress is a percentage whatever scale the engine was given (the deep engine hands
    // its parts 90): the receiver takes progress x scale / 100 = 100 as the end of the file.
    EngineCallbacks callbacks = given;
    callbacks.scale = 100;
    const std::string targetText = target.string();
    RecoveryTarget output;
    ErrorCode result = output.Open(target);
    CarvedDataReader reader(source, sectorSize, file.entrySector, file.size);
    while (result == err::kSuccess && reader.Remaining() > 0) {
        std::span<const uint8_t> piece;
        result = reader.Next(&piece);
        if (result == err::kSuccess)
            result = output.Write(piece);
        if (result != err::kSuccess)
            break;
        const int progress = Percent(file.size - reader.Remaining(), file.size);
        if (const int stop = callbacks.Recovered(progress, err::kSuccess, targetText)) {
            // A cancelled copy is given up (the front end removes the unfinished file): how it
            // closes no longer matters.
            static_cast<void>(output.Close());
            return stop;
        }
    }
    // A file cut short keeps the bytes that could be read; the result says it is not whole.
    const ErrorCode closed = output.IsOpen() ? output.Close() : err::kSuccess;
    if (result == err::kSuccess)
        result = closed;
    // The last report only tells the error; what the callback answers cannot change it.
    if (result > 0)
        callbacks.Recovered(100, result, targetText);
    return result;
}

ErrorCode ExtractCarvedPreview(SectorSource& source, uint32_t sectorSize, const FoundFile* item,
                               const std::filesystem::path& scanLogRoot, std::string* path,
                               std::span<uint8_t> buffer, size_t* byteCount,
                               PercentCallback callback, void* user) {
    if (item == nullptr || path == nullptr || byteCount == nullptr) {
        ReportPercent(callback, user, 100, err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    PreviewOutput output;
    ErrorCode result =
        output.Open(item->Name(), buffer.first(std::min(buffer.size(), *byteCount)), scanLogRoot);
    const uint64_t amount = output.Amount(item->size);
    CarvedDataReader reader(source, sectorSize, item->entrySector, amount);
    int stop = 0;
    if (result == err::kSuccess && amount == 0)
        stop = ReportPercent(callback, user, 100, err::kSuccess);
    while (result == err::kSuccess && stop == 0 && reader.Remaining() > 0) {
        std::span<const uint8_t> piece;
        result = reader.Next(&piece);
        if (result == err::kSuccess)
            result = output.Deliver(piece);
        if (result != err::kSuccess)
            break;
        stop = ReportPercent(callback, user, Percent(amount - reader.Remaining(), amount));
    }
    if (result > 0)
        ReportPercent(callback, user, 100, result);
    else if (result == err::kSuccess)
        result = stop;
    output.Finish(result, path, byteCount);
    return result;
}

}  // namespace torvane
