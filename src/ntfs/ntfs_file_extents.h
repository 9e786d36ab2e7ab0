// Where the data of a found NTFS file lies: the walk of its copy over its data runs, reading
// nothing but its record. Resident data lies in the record itself.
#pragma once

#include <vector>

#include "engine/file_extents.h"
#include "engine/found_file.h"
#include "ntfs/file_copy.h"
#include "ntfs/mft_volume.h"

namespace torvane {

// The byte ranges a copy of `file` reads (see IFileExtents::FileExtents).
ErrorCode PlaceNtfsFile(MftVolume& volume, const DataRunFinder& findRuns, const FoundFile& file,
                        std::vector<ByteExtent>* out);

}  // namespace torvane
