#include "disk/image_disks.h"

#include <mutex>
#include <system_error>
#include <vector>

namespace torvane {
namespace {

// Front ends open sources from more than one thread (the window's worker threads).
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

std::vector<ImageDisk>& Table() {
    static std::vector<ImageDisk> table;
    return table;
}

}  // namespace

int AttachImageDisk(const std::filesystem::path& path, uint32_t sectorSize) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec || sectorSize == 0)
        return -1;
    const std::lock_guard<std::mutex> guard(TableLock());
    std::vector<ImageDisk>& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].path == canonical && table[i].sectorSize == sectorSize)
            return kFirstImageDiskNumber + static_cast<int>(i);
    }
    if (table.size() >= static_cast<size_t>(kMaxImageDisks))
        return -1;
    table.push_back({canonical, sectorSize});
    return kFirstImageDiskNumber + static_cast<int>(table.size() - 1);
}

bool IsImageDiskNumber(int diskNumber) {
    return diskNumber >= kFirstImageDiskNumber &&
           diskNumber - kFirstImageDiskNumber < kMaxImageDisks;
}

bool FindImageDisk(int diskNumber, ImageDisk* out) {
    if (!IsImageDiskNumber(diskNumber))
        return false;
    const std::lock_guard<std::mutex> guard(TableLock());
    const auto index = static_cast<size_t>(diskNumber - kFirstImageDiskNumber);
    if (index >= Table().size())
        return false;
    *out = Table()[index];
    return true;
}

ErrorCode OpenImageDisk(SectorSource* source, int diskNumber) {
    ImageDisk disk;
    if (source == nullptr || !FindImageDisk(diskNumber, &disk)) {
        SetLastError(err::kFileNotFound);
        return err::kFileNotFound;
    }
    if (const ErrorCode rc = OpenImageFile(disk.path, source); rc != err::kSuccess)
        return rc;
    uint64_t bytes = 0;
    if (!source->device->CurrentBytes(&bytes))
        bytes = source->sectorCount * kImageSectorSize;
    source->sectorSize = disk.sectorSize;
    source->sectorCount = bytes / disk.sectorSize;
    return err::kSuccess;
}

}  // namespace torvane
