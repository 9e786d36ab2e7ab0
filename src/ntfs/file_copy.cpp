#include "ntfs/file_copy.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/file_piece_reader.h"
#include "engine/preview_extraction.h"
#include "engine/recovery_target.h"
#include "ntfs/file_data.h"
#include "ntfs/file_record.h"
#include "signature/signature.h"

namespace torvane {
namespace {

// The extension of a name: the text after its last ".", or "" without one.
std::string_view NameExtension(std::string_view name) {
    // "a.tar.gz" gives "gz"; a name ending in "." gives "" just like a name without a dot.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// A file's data: the resident value of its record in one piece, or else its data runs.
class NtfsFileReader final : public FilePieceReader {
  public:
    NtfsFileReader(MftVolume& volume, const DataRunFinder& findRuns)
        : volume_(volume), findRuns_(findRuns) {}

    ErrorCode Start(const FoundFile& file, uint64_t amount) override {
        runs_.reset();
        residentTaken_ = false;
        remaining_ = amount;
        const std::u16string stream = StreamOfListedName(file.Name());
        ErrorCode result = ReadResidentData(volume_, file.entrySector, stream, &resident_);
        if (result == err::kSuccess) {
            resident_.resize(static_cast<size_t>(std::min<uint64_t>(amount, resident_.size())));
            return err::kSuccess;
        }
        if (result != mft_err::kNoResidentData)
            return result;
        std::vector<MftExtent> extents;
        if (const ErrorCode code = findRuns_(file.entrySector, stream, &extents))
            return code;
        runs_.emplace(volume_, std::move(extents), file.clusterSize, file.partitionStart, amount);
        return err::kSuccess;
    }
    uint64_t Remaining() const override { return runs_ ? runs_->Remaining() : remaining_; }
    ErrorCode Next(std::span<const uint8_t>* piece) override {
        if (runs_)
            return runs_->Next(piece);
        *piece = {};
        // A resident value shorter than the file leaves the output short.
        if (residentTaken_ || resident_.empty())
            return err::kHandleEof;
        residentTaken_ = true;
        remaining_ -= resident_.size();
        *piece = resident_;
        return err::kSuccess;
    }

  private:
    MftVolume& volume_;
    const DataRunFinder& findRuns_;
    std::vector<uint8_t> resident_;
    bool residentTaken_ = false;
    uint64_t remaining_ = 0;
    std::optional<DataRunReader> runs_;
};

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
    NtfsFileReader reader(volume, findRuns);
    bool cancelled = false;
    ErrorCode result = CopyPieces(
        reader, file, file.size,
        [&out](std::span<const uint8_t> piece) { return out.Write(piece); },
        [&](int progress) { return callbacks.Recovered(progress, err::kSuccess, targetText); },
        &cancelled);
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
    NtfsFileReader reader(volume, findRuns);
    return ExtractPreview(reader, item, root, path, buffer, byteCount, callback, user);
}

uint32_t CheckNtfsContent(MftVolume& volume, const DataRunFinder& findRuns, const FoundFile& file) {
    const std::string_view extension = NameExtension(file.Name());
    std::vector<uint8_t> data;
    const std::u16string stream = StreamOfListedName(file.Name());
    if (ReadResidentData(volume, file.entrySector, stream, &data) == err::kSuccess) {
        if (data.empty())
            return 0;
        if (extension.empty())
            return 1;
        // Resident data has no sector of its own: detectors get no source to read further from.
        return ContentMatchesExtension(data, extension, volume.source(), 0, 0) ? 1 : 0;
    }
    std::vector<MftExtent> extents;
    if (findRuns(file.entrySector, stream, &extents) != err::kSuccess || extents.empty() ||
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
