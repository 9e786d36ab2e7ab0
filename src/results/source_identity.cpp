#include "results/source_identity.h"

#include <system_error>
#include <vector>

#include "disk/disk_sysfs.h"
#include "disk/image_disks.h"
#include "disk/whole_disks.h"
#include "results/resume_entry.h"

namespace torvane {

SourceIdentity ImageSourceIdentity(const std::filesystem::path& path, uint64_t sectorCount) {
    SourceIdentity identity;
    identity.kind = RecordedKind::kImage;
    identity.diskNumber = kImageDiskNumber;
    identity.sectorCount = sectorCount;
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (!ec)
        identity.name = canonical.string();
    return identity;
}

SourceIdentity DiskSourceIdentity(const std::filesystem::path& root, int diskNumber,
                                  uint64_t partitionStart, uint64_t sectorCount) {
    // A partition of an image file is that image's, found again by its path.
    if (ImageDisk image; FindImageDisk(diskNumber, &image)) {
        SourceIdentity identity = ImageSourceIdentity(image.path, sectorCount);
        identity.partitionStart = partitionStart;
        return identity;
    }
    SourceIdentity identity;
    identity.kind = RecordedKind::kDisk;
    identity.partitionStart = partitionStart;
    identity.sectorCount = sectorCount;
    const std::vector<std::string> disks = ListWholeDisks(root);
    if (diskNumber < 0 || static_cast<size_t>(diskNumber) >= disks.size())
        return identity;
    identity.diskNumber = static_cast<uint32_t>(diskNumber);
    identity.name = disks[static_cast<size_t>(diskNumber)];
    identity.serial = ReadDiskSerial(root, identity.name);
    DiskLayout layout;
    if (ReadDiskLayout(root, identity.name, &layout))
        identity.diskBytes = layout.sectorCount * layout.sectorSize;
    return identity;
}

}  // namespace torvane
