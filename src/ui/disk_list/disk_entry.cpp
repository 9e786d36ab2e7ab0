#include "ui/disk_list/disk_entry.h"

namespace torvane::ui {

std::string DiskEntry::Source() const {
    if (!imagePath.empty()) {
        // A partition of a whole-disk image is named by its number in the image's table.
        return record ? imagePath + "@" + std::to_string(record->partitionNumber) : imagePath;
    }
    return "disk:" + std::to_string(record->diskNumber) + ":" +
           std::to_string(record->startSector) + ":" + std::to_string(record->sectorCount);
}

}  // namespace torvane::ui
