// Where the data of a file a deep scan found lies: the part engine that found it tells.
#include "deep/professional_recovery.h"

namespace torvane {

ErrorCode CProfessionalRecovery::FileExtents(const FoundFile& file, std::vector<ByteExtent>* out) {
    out->clear();
    IFileExtents* part = FileExtentsOf(PartOf(file.engineKind));
    return part != nullptr ? part->FileExtents(file, out) : err::kNotSupported;
}

}  // namespace torvane
