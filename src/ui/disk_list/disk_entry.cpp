#include "ui/disk_list/disk_entry.h"

namespace torvane::ui {

std::string DiskEntry::Source() const {
    if (IsImage()) {
        return imagePath;
    }
    return "disk:" + std::to_string(record->diskNumber) + ":" +
           std::to_string(record->startSector) + ":" + std::to_string(record->sectorCount);
}

}  // namespace torvane::ui
