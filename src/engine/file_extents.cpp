#include "engine/file_extents.h"

namespace torvane {

IFileExtents* FileExtentsOf(IFileRecoveryParse* engine) {
    return dynamic_cast<IFileExtents*>(engine);
}

}  // namespace torvane
