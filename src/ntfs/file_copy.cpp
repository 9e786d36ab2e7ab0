#include "ntfs/file_copy.h"

#include <algorithm>
#include <string_view>

#include "engine/preview_output.h"
#include "engine/recovery_target.h"
#include "ntfs/file_data.h"
#include "signature/signature.h"

namespace torvane {
namespace {

int Percent(uint64_t done, uint64_t total) {
    return total > 0 ? static_cast<int>(done * 100 / total) : 100;
}

// The result of a stream whose runs ended before the file did: the output is short.
ErrorCode ShortOutputResult(uint64_t delivered, uint64_t wanted) {
    return delivered < wanted ? err::kHandleEof : err::kSuccess;
}

// The extension of a name: the text after its last ".", or "" without one.
std::string_view NameExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Streams the first `size` bytes of a non-resident file through `sink`.
ErrorCode StreamFile(MftVolume& volume, const DataRunFinder& findRuns, const FoundFile& file,
                     uint64_t size, const DataSink& sink) {
    std::vector<MftExtent> extents;
    if (const ErrorCode code = findRuns(file.entrySector, &extents))
        return code;
    return StreamDataRuns(volume, extents, file.clusterSize, file.partitionStart, size, sink);
}

}  // namespace

ErrorCode CopyNtfsFile(MftVolume& volume, const DataRunFinder& findRuns,
                       const EngineCallbacks& callbacks, const FoundFile& file,
                       const std::filesystem::path& target) {
    const std::string targetText = target.string();
    RecoveryTarget out;
    if (const ErrorCode code = out.Open(target)) {
        callbacks.Recovered(100, code, targetText);
        return code;
    }
    std::vector<uint8_t> data;
    ErrorCode result = ReadResidentData(volume, file.entrySector, &data);
    bool cancelled = false;
    if (result == err::kSuccess) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(file.size, data.size()));
        result = out.Write(std::span<const uint8_t>(data).first(count));
        if (result == err::kSuccess)
            result = ShortOutputResult(count, file.size);
    } else if (result == mft_err::kNoResidentData) {
        const uint64_t size = file.size;
        result = StreamFile(
            volume, findRuns, file, size,
            [&](std::span<const uint8_t> piece, uint64_t remaining) -> int {
                if (const ErrorCode code = out.Write(piece))
                    return code;
                // The last piece's call is the file's 100 % call unless an error follows.
                const int stop = remaining > 0 ? callbacks.Recovered(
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
    if (const int stop = callbacks.Recovered(100, result, targetText); stop != 0 && result == 0)
        return stop;
    return result;
}

ErrorCode ExtractNtfsPreview(MftVolume& volume, const DataRunFinder& findRuns,
                             const FoundFile* item, std::string* path, std::span<uint8_t> buffer,
                             size_t* byteCount, PercentCallback callback, void* user,
                             const std::filesystem::path& root) {
    if (item == nullptr || path == nullptr || byteCount == nullptr) {
        ReportPercent(callback, user, 100, err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    PreviewOutput out;
    ErrorCode result =
        out.Open(item->Name(), buffer.first(std::min(buffer.size(), *byteCount)), root);
    if (result != err::kSuccess) {
        out.Finish(result, path, byteCount);
        return result;
    }
    const uint64_t total = out.Amount(item->size);
    std::vector<uint8_t> data;
    result = ReadResidentData(volume, item->entrySector, &data);
    bool cancelled = false;
    if (result == err::kSuccess) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(total, data.size()));
        result = out.Deliver(std::span<const uint8_t>(data).first(count));
        if (result == err::kSuccess)
            result = ShortOutputResult(count, total);
    } else if (result == mft_err::kNoResidentData) {
        result = StreamFile(volume, findRuns, *item, total,
                            [&](std::span<const uint8_t> piece, uint64_t remaining) -> int {
                                if (const ErrorCode code = out.Deliver(piece))
                                    return code;
                                const int stop =
                                    remaining > 0 ? ReportPercent(callback, user,
                                                                  Percent(total - remaining, total))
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

uint32_t CheckNtfsContent(MftVolume& volume, const DataRunFinder& findRuns, const FoundFile& file) {
    const std::string_view extension = NameExtension(file.Name());
    std::vector<uint8_t> data;
    if (ReadResidentData(volume, file.entrySector, &data) == err::kSuccess) {
        if (data.empty())
            return 0;
        if (extension.empty())
            return 1;
        // Resident data has no sector of its own: detectors get no source to read further from.
        return ContentMatchesExtension(data, extension, volume.source(), 0, 0) ? 1 : 0;
    }
    std::vector<MftExtent> extents;
    if (findRuns(file.entrySector, &extents) != err::kSuccess || extents.empty() ||
        extents[0].sparse || extension.empty()) {
        return 1;
    }
    const uint32_t sectorSize = volume.bytesPerSector();
    const uint64_t sector =
        static_cast<uint64_t>(extents[0].delta) * file.clusterSize / sectorSize +
        file.partitionStart;
    if (sector == 0)
        return 1;
    std::vector<uint8_t> first(sectorSize);
    uint64_t got = 0;
    // A sector that cannot be read arrives as nothing (got 0), which the check below handles.
    static_cast<void>(volume.ReadVolumeSectors(sector, 1, first, &got));
    if (got == 0)
        return 1;
    return ContentMatchesExtension(first, extension, volume.source(), static_cast<int>(sectorSize),
                                   sector)
               ? 1
               : 0;
}

}  // namespace torvane
