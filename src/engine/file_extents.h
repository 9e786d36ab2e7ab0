// Where a found file's data lies on its source, for engines that can tell without reading it.
//
// A front end that knows unreadable areas of a source (a rescued image's map) marks the files
// whose data lies there before anyone copies them; an engine tells it the byte ranges its copy of
// a file would read.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"

namespace torvane {

struct ByteExtent {
    uint64_t offset = 0;  // from the start of the source
    uint64_t length = 0;

    bool operator==(const ByteExtent&) const = default;
};

class IFileExtents {
  public:
    // The byte ranges of the source that a copy of `file` reads for its data, in the order it
    // reads them: whole clusters or sectors, as the copy reads them. err::kNotSupported for a
    // record the engine cannot place so cheaply; the error of a failed read of the engine's own
    // structures (a FAT sector, say) otherwise.
    virtual ErrorCode FileExtents(const FoundFile& file, std::vector<ByteExtent>* out) = 0;

  protected:
    ~IFileExtents() = default;
};

// The extents of `engine`; null for an engine that cannot tell them.
IFileExtents* FileExtentsOf(IFileRecoveryParse* engine);

}  // namespace torvane
