#include "ntfs/ntfs_file_extents.h"

#include <span>

#include "ntfs/fast_ntfs_recovery.h"
#include "ntfs/file_data.h"
#include "ntfs/file_record.h"

namespace torvane {

ErrorCode PlaceNtfsFile(MftVolume& volume, const DataRunFinder& findRuns, const FoundFile& file,
                        std::vector<ByteExtent>* out) {
    out->clear();
    if (file.isFolder != 0)
        return err::kNotSupported;
    std::vector<uint8_t> resident;
    const std::u16string stream = StreamOfListedName(file.Name());
    ErrorCode code = ReadResidentData(volume, file.entrySector, stream, &resident);
    if (code == err::kSuccess) {
        out->push_back({file.entrySector * volume.bytesPerSector(), volume.recordSize()});
        return err::kSuccess;
    }
    if (code != mft_err::kNoResidentData)
        return code;
    std::vector<MftExtent> extents;
    if ((code = findRuns(file.entrySector, stream, &extents)) != err::kSuccess)
        return code;
    DataRunReader reader(volume, std::move(extents), file.clusterSize, file.partitionStart,
                         file.size);
    reader.PlaceOnly(out);
    std::span<const uint8_t> piece;
    while (code == err::kSuccess && reader.Remaining() > 0)
        code = reader.Next(&piece);
    // Runs that end early end the copy there too: what they placed is all it reads.
    return code == err::kHandleEof ? err::kSuccess : code;
}

ErrorCode CFastNtfsRecovery::FileExtents(const FoundFile& file, std::vector<ByteExtent>* out) {
    return PlaceNtfsFile(volume_, RunFinder(), file, out);
}

}  // namespace torvane
