// Where the data of a carved file lies: one run of whole sectors from its start sector, as
// CarvedDataReader reads it.
#include "signature/file_type_recovery.h"

namespace torvane {

ErrorCode CFileTypeRecovery::FileExtents(const FoundFile& file, std::vector<ByteExtent>* out) {
    out->clear();
    if (file.isFolder != 0 || sectorSize_ <= 0)
        return err::kNotSupported;
    const auto sector = static_cast<uint64_t>(sectorSize_);
    if (file.entrySector > UINT64_MAX / sector)
        return err::kInvalidParameter;
    const uint64_t sectors = file.size / sector + (file.size % sector != 0 ? 1 : 0);
    out->push_back({file.entrySector * sector, sectors * sector});
    return err::kSuccess;
}

}  // namespace torvane
