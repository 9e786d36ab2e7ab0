// Opening whole disks and block device nodes as sector sources.
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "disk/image_disks.h"
#include "disk/sector_source.h"
#include "disk/whole_disks.h"

namespace torvane {

// Opens a device node, or an image when the path is a regular file, and describes it in `source`.
// On the block-device path `source` is written only after the last check, so a failure there
// leaves it as it was.
ErrorCode OpenBlockDevice(const std::filesystem::path& devicePath, SectorSource* source) {
    if (source == nullptr) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    FileHandle device;
    if (const ErrorCode rc = FileHandle::OpenReadOnly(devicePath, &device); rc != err::kSuccess) {
        return rc;
    }
    // The type is read from the open handle, not the path, so it belongs to the very file that
    // will be read.
    struct stat st {};
    if (::fstat(device.fd(), &st) != 0)
        return SetLastErrorFromErrno(errno);
    if (S_ISREG(st.st_mode))
        return OpenImageHandle(std::move(device), source);
    if (!S_ISBLK(st.st_mode)) {
        SetLastError(err::kInvalidParameter);
        return err::kInvalidParameter;
    }

    int logicalSectorSize = 0;
    if (::ioctl(device.fd(), BLKSSZGET, &logicalSectorSize) != 0 || logicalSectorSize <= 0) {
        logicalSectorSize = 512;
    }
    DiskGeometry geometry;
    uint64_t reportedCylinders = 0;
    struct hd_geometry chs {};
    // Zero heads or sectors are not taken over, because their product divides the sector count
    // below.
    if (::ioctl(device.fd(), HDIO_GETGEO, &chs) == 0 && chs.heads != 0 && chs.sectors != 0) {
        geometry.heads = chs.heads;
        geometry.sectorsPerTrack = chs.sectors;
        reportedCylinders = chs.cylinders;
    }
    uint64_t lengthBytes = 0;
    if (::ioctl(device.fd(), BLKGETSIZE64, &lengthBytes) != 0)
        lengthBytes = 0;

    const auto sectorSize = static_cast<uint32_t>(logicalSectorSize);
    const uint64_t sectorsPerCylinder = uint64_t{geometry.heads} * geometry.sectorsPerTrack;
    // A trailing part smaller than one sector is dropped.
    uint64_t sectorCount = lengthBytes / sectorSize;
    if (sectorCount == 0) {
        // Without a length, fall back on the cylinder/head/sector product, as old drivers need.
        sectorCount = reportedCylinders * sectorsPerCylinder;
    }
    // Cylinders are derived from the final sector count, rounded down: with 255 heads and 63
    // sectors per track, 131072 sectors give 131072 / 16065 = 8.
    geometry.cylinders = sectorCount / sectorsPerCylinder;

    // The handle moves into the device here, so `device` must not be used after this line.
    source->device = std::make_unique<FileSectorDevice>(std::move(device));
    source->sectorCount = sectorCount;
    source->sectorSize = sectorSize;
    source->geometry = geometry;
    SetLastError(err::kSuccess);
    return err::kSuccess;
}

ErrorCode OpenPhysicalDrive(SectorSource* source, int diskNumber,
                            const std::filesystem::path& root) {
    if (IsImageDiskNumber(diskNumber))
        return OpenImageDisk(source, diskNumber);
    const std::vector<std::string> disks = ListWholeDisks(root);
    if (diskNumber < 0 || static_cast<size_t>(diskNumber) >= disks.size()) {
        SetLastError(err::kFileNotFound);
        return err::kFileNotFound;
    }
    return OpenBlockDevice(DeviceNodeOf(root, disks[static_cast<size_t>(diskNumber)]), source);
}

}  // namespace torvane
