#include "signature/carved_file_copy.h"

#include <algorithm>

#include "engine/preview_extraction.h"
#include "engine/recovery_target.h"
#include "signature/carve_context.h"

namespace torvane {

ErrorCode CarvedDataReader::Start(const FoundFile& file, uint64_t amount) {
    lba_ = file.entrySector;
    remaining_ = amount;
    return err::kSuccess;
}

// The piece points into buffer_, which the next call overwrites, so the caller must use it up
// before asking again. On an error the piece is empty.
ErrorCode CarvedDataReader::Next(std::span<const uint8_t>* piece) {
    *piece = {};
    if (sectorSize_ == 0 || sectorSize_ > static_cast<uint32_t>(kMaxSectorSize))
        return err::kInvalidParameter;
    if (!source_.IsOpen())
        return err::kInvalidHandle;
    const uint64_t chunkSectors = std::max<uint64_t>(1, kReadPieceBytes / sectorSize_);
    // Rounds up to whole sectors without an addition that could overflow: 1000 bytes left in
    // 512-byte sectors make 1 + 1 = 2.
    const uint64_t wantedSectors =
        std::min(chunkSectors, remaining_ / sectorSize_ + (remaining_ % sectorSize_ != 0));
    // A measured size may run past the end of the source; what lies inside is still recovered.
    const uint64_t available = lba_ < source_.sectorCount ? source_.sectorCount - lba_ : 0;
    const uint64_t count = std::min(wantedSectors, available);
    // A reader with nothing remaining would also end here, so callers test Remaining() first;
    // otherwise a complete file would be reported as cut short.
    if (count == 0)
        return err::kHandleEof;
    buffer_.resize(static_cast<size_t>(count * sectorSize_));
    uint64_t got = 0;
    if (const ErrorCode code = ReadSectors(count, source_, buffer_, lba_, sectorSize_, &got))
        return code;
    if (got != count)
        return err::kReadFault;
    lba_ += count;
    // With 1000 bytes left and 1024 read, only 1000 are handed out. When the source ends early,
    // the buffer is smaller than the rest, remaining_ stays above 0 and the next call returns the
    // end-of-file error.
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
    const auto report = [&](int progress) {
        return callbacks.Recovered(progress, err::kSuccess, targetText);
    };
    RecoveryTarget output;
    ErrorCode result = output.Open(target);
    if (result == err::kSuccess) {
        CarvedDataReader reader(source, sectorSize);
        bool stopped = false;
        result = CopyPieces(
            reader, file, file.size,
            [&output](std::span<const uint8_t> piece) { return output.Write(piece); }, report,
            &stopped);
        // The last piece is reported like the others: a whole file ends with its 100 % call.
        if (!stopped && result == err::kSuccess && file.size > 0) {
            result = report(100);
            stopped = result != 0;
        }
        if (stopped) {
            // A cancelled copy is given up (the front end removes the unfinished file): how it
            // closes no longer matters.
            static_cast<void>(output.Close());
            return result;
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
    CarvedDataReader reader(source, sectorSize);
    return ExtractPreview(reader, item, scanLogRoot, path, buffer, byteCount, callback, user);
}

}  // namespace torvane
