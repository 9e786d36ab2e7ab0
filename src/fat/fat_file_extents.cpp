// Where the data of a found FAT file lies: the walk of its copy, reading nothing.
#include <span>

#include "fat/fast_fat_recovery.h"
#include "fat/file_extraction.h"

namespace torvane {

ErrorCode CFastFatRecovery::FileExtents(const FoundFile& file, std::vector<ByteExtent>* out) {
    out->clear();
    if (file.isFolder != 0)
        return err::kNotSupported;
    FatClusterReader reader(volume_);
    reader.PlaceOnly(out);
    ErrorCode code = reader.Start(file, file.size);
    std::span<const uint8_t> piece;
    while (code == err::kSuccess && reader.Remaining() > 0)
        code = reader.Next(&piece);
    // A chain that ends early ends the copy there too: what it placed is all it reads.
    return code == err::kHandleEof ? err::kSuccess : code;
}

}  // namespace torvane
