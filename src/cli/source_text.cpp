/*
 * Builds the text that commands print about a source: the reason it was refused, and the sectors
 * it covers on its disk. Both functions only return strings; printing is left to the caller.
 */
#include "cli/source_text.h"

#include <vector>

#include "disk/disk_sysfs.h"
#include "disk/whole_disks.h"

namespace torvane::cli {

std::string SourceProblemMessage(const std::string& source, SourceProblem problem,
                                 const std::filesystem::path& root) {
    std::string message = source + ": " + SourceProblemText(problem);
    if (problem == SourceProblem::kNoSuchDisk) {
        message += "; 'torvane-cli disks --all' shows the disk numbers";
    } else if (problem == SourceProblem::kRangeOutsideDisk) {
        // The disk is looked up afresh to say how long it is. If the source does not parse, the
        // number is past the list or the layout cannot be read, the message simply goes out
        // without this detail.
        DiskSourceSpec wanted;
        DiskLayout layout;
        const std::vector<std::string> disks = ListWholeDisks(root);
        if (ParseDiskSourceSpec(source, &wanted) == SourceProblem::kNone &&
            wanted.diskNumber >= 0 && static_cast<size_t>(wanted.diskNumber) < disks.size() &&
            ReadDiskLayout(root, disks[static_cast<size_t>(wanted.diskNumber)], &layout)) {
            message += " (disk:" + std::to_string(wanted.diskNumber) + ", " +
                       DeviceNodeOf(root, disks[static_cast<size_t>(wanted.diskNumber)]).string() +
                       ", has " + std::to_string(layout.sectorCount) + " sectors of " +
                       std::to_string(layout.sectorSize) + " bytes)";
        }
    }
    return message;
}

std::string SourceRangeText(const SourceDevice& source, const std::filesystem::path& root) {
    std::string text = source.wholeDisk ? "all sectors " : "sectors ";
    text += std::to_string(source.startSector) + "-";
    // The last sector is inclusive: start 2048 with 81920 sectors ends at 83967. An empty range
    // has no last sector, and at start 0 the subtraction would wrap around.
    text += source.sectorCount == 0 ? std::string("(none)")
                                    : std::to_string(source.startSector + source.sectorCount - 1);
    return text + " of disk:" + std::to_string(source.diskNumber) + ", " +
           DeviceNodeOf(root, source.diskName).string();
}

}  // namespace torvane::cli
