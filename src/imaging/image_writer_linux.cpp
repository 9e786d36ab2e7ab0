#include "imaging/image_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <vector>

#include "disk/whole_disks.h"
#include "platform/time.h"

namespace torvane {

namespace {

namespace fs = std::filesystem;

// Also used with kSuccess, so a successful call replaces an error left by an earlier one.
ErrorCode Fail(ErrorCode code) {
    SetLastError(code);
    return code;
}

// What the source is on the file system, so that the target can never be the source itself or
// a file system living directly on it.
struct SourceIdentity {
    // Selects the comparison in `WritesOntoSource`: `device` for a block device, `fileDevice` with
    // `inode` for an image file.
    bool isBlockDevice = false;
    dev_t device = 0;  // st_rdev of a block device
    dev_t fileDevice = 0;
    ino_t inode = 0;
};

// An image file is recognised by its device and inode pair, which also catches hard links and
// other spellings of the path. For a block device, the target's st_dev is compared with the
// source's st_rdev: they are equal when the target's file system is mounted directly from that
// device.
bool WritesOntoSource(const SourceIdentity& source, const struct stat& target) {
    if (!source.isBlockDevice && target.st_dev == source.fileDevice &&
        target.st_ino == source.inode) {
        return true;
    }
    return source.isBlockDevice && target.st_dev == source.device;
}

// Opens (or creates) the target; refuses anything but a regular file apart from the source.
ErrorCode OpenTarget(const fs::path& target, const std::optional<SourceIdentity>& source,
                     FileHandle* file) {
    // Checking before the open keeps an existing device node, pipe or directory from being opened
    // for writing at all.
    struct stat before {};
    const bool exists = ::stat(target.c_str(), &before) == 0;
    if (exists && !S_ISREG(before.st_mode))
        return Fail(err::kInvalidParameter);
    if (source && exists && WritesOntoSource(*source, before))
        return Fail(err::kInvalidParameter);
    if (const ErrorCode rc = FileHandle::OpenReadWrite(target, file); rc != err::kSuccess)
        return rc;
    // The check is repeated on the open descriptor: a target that was just created had no identity
    // before, and the path may have come to name something else between the two calls.
    struct stat opened {};
    if (::fstat(file->fd(), &opened) != 0) {
        const ErrorCode rc = SetLastErrorFromErrno(errno);
        file->Close();
        return rc;
    }
    if (!S_ISREG(opened.st_mode) || (source && WritesOntoSource(*source, opened))) {
        file->Close();
        return Fail(err::kInvalidParameter);
    }
    return Fail(err::kSuccess);
}

ErrorCode OpenWithIdentity(ImageWriter* writer, const fs::path& target, SectorSource source,
                           const std::optional<SourceIdentity>& identity, uint64_t firstSector,
                           uint64_t sectorCount, void* userData) {
    if (writer == nullptr || !source.IsOpen() || source.sectorSize == 0)
        return Fail(err::kInvalidParameter);
    // These fields change even when a later check fails; the handles are moved in only after
    // everything has succeeded.
    writer->firstSector = firstSector;
    writer->userData = userData;
    writer->sectorSize = source.sectorSize;
    // Must come before the subtractions below, which would wrap for a start beyond the end. A
    // start exactly at the end is accepted, and a count of 0 then yields an empty image.
    if (firstSector > source.sectorCount)
        return Fail(err::kInvalidParameter);
    // 0 means everything from the first sector to the end of the disk.
    if (sectorCount == 0)
        sectorCount = source.sectorCount - firstSector;
    // The second condition guarantees that sectors times sector size fits in 64 bits, which the
    // byte totals in `CopyImage` rely on.
    if (sectorCount > source.sectorCount - firstSector ||
        sectorCount > std::numeric_limits<uint64_t>::max() / source.sectorSize) {
        return Fail(err::kInvalidParameter);
    }
    writer->sectorCount = sectorCount;
    FileHandle file;
    if (const ErrorCode rc = OpenTarget(target, identity, &file); rc != err::kSuccess)
        return rc;
    writer->device = std::move(source);
    writer->file = std::move(file);
    return Fail(err::kSuccess);
}

ErrorCode IdentityOf(const fs::path& source, SourceIdentity* out) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        return SetLastErrorFromErrno(errno);
    out->isBlockDevice = S_ISBLK(st.st_mode);
    out->device = st.st_rdev;
    out->fileDevice = st.st_dev;
    out->inode = st.st_ino;
    return err::kSuccess;
}

// Uses the average speed since the start, with time and speed raised to at least 1 so neither
// division is by zero. Example: 10485760 of 104857600 bytes after 5000 ms is 2097152 bytes per
// second, leaving 45 seconds.
int32_t SecondsLeft(uint64_t elapsedMs, uint64_t doneBytes, uint64_t totalBytes) {
    const uint64_t seconds = std::max<uint64_t>(elapsedMs / 1000, 1);
    const uint64_t bytesPerSecond = std::max<uint64_t>(doneBytes / seconds, 1);
    const uint64_t left = (totalBytes - doneBytes) / bytesPerSecond;
    return static_cast<int32_t>(std::min<uint64_t>(left, std::numeric_limits<int32_t>::max()));
}

// Rounds down, so 1 of 3 gives 33; an empty range counts as complete. When `done * 100` would
// overflow, the total is divided instead, and it is then large enough that `total / 100` cannot be
// zero.
int Percent(uint64_t done, uint64_t total) {
    if (total == 0)
        return 100;
    if (done <= std::numeric_limits<uint64_t>::max() / 100)
        return static_cast<int>(done * 100 / total);
    return static_cast<int>(done / (total / 100));
}

}  // namespace

ErrorCode OpenImageWriterOnSource(ImageWriter* writer, const fs::path& target, SectorSource source,
                                  uint64_t firstSector, uint64_t sectorCount, void* userData) {
    // Without a path there is no identity to compare, so the target is only required to be a
    // regular file.
    return OpenWithIdentity(writer, target, std::move(source), std::nullopt, firstSector,
                            sectorCount, userData);
}

ErrorCode OpenImageWriterOnDevice(ImageWriter* writer, const fs::path& target,
                                  const fs::path& devicePath, uint64_t firstSector,
                                  uint64_t sectorCount, void* userData) {
    SourceIdentity identity;
    if (const ErrorCode rc = IdentityOf(devicePath, &identity); rc != err::kSuccess)
        return rc;
    SectorSource source;
    if (const ErrorCode rc = OpenBlockDevice(devicePath, &source); rc != err::kSuccess)
        return rc;
    return OpenWithIdentity(writer, target, std::move(source), identity, firstSector, sectorCount,
                            userData);
}

ErrorCode OpenImageWriterOnImage(ImageWriter* writer, const fs::path& target, const fs::path& image,
                                 uint32_t sectorSize, uint64_t firstSector, uint64_t sectorCount,
                                 void* userData) {
    if (sectorSize == 0 || sectorSize % kImageSectorSize != 0)
        return Fail(err::kInvalidParameter);
    SourceIdentity identity;
    if (const ErrorCode rc = IdentityOf(image, &identity); rc != err::kSuccess)
        return rc;
    SectorSource source;
    if (const ErrorCode rc = OpenImageFile(image, &source); rc != err::kSuccess)
        return rc;
    source.sectorCount = source.sectorCount / (sectorSize / kImageSectorSize);
    source.sectorSize = sectorSize;
    return OpenWithIdentity(writer, target, std::move(source), identity, firstSector, sectorCount,
                            userData);
}

ErrorCode OpenImageWriter(ImageWriter* writer, const fs::path& target, int diskNumber,
                          uint64_t firstSector, uint64_t sectorCount, void* userData,
                          const fs::path& root) {
    const std::vector<std::string> disks = ListWholeDisks(root);
    if (diskNumber < 0 || static_cast<size_t>(diskNumber) >= disks.size())
        return Fail(err::kFileNotFound);
    return OpenImageWriterOnDevice(writer, target,
                                   DeviceNodeOf(root, disks[static_cast<size_t>(diskNumber)]),
                                   firstSector, sectorCount, userData);
}

ErrorCode CopyImage(ImageWriter* writer) {
    if (writer == nullptr || !writer->device.IsOpen() || !writer->file.IsOpen())
        return Fail(err::kInvalidHandle);
    uint64_t (*clock)() = writer->clockMs != nullptr ? writer->clockMs : TickCountMs;
    const uint32_t sectorSize = writer->sectorSize;
    // 512-byte sectors give 128 per piece and 4096-byte sectors give 16; a sector larger than a
    // piece is still copied one at a time.
    const uint64_t pieceSectors = std::max<uint64_t>(kImagePieceBytes / sectorSize, 1);
    std::vector<uint8_t> buffer(static_cast<size_t>(pieceSectors * sectorSize));

    const uint64_t startMs = clock();
    uint64_t lastEstimateMs = startMs;
    int32_t secondsLeft = -1;
    const uint64_t totalSectors = writer->sectorCount;
    const uint64_t totalBytes = totalSectors * sectorSize;
    uint64_t doneSectors = 0;
    ErrorCode result = err::kSuccess;
    while (doneSectors < totalSectors) {
        // The piece only ever shrinks, to what is left.
        const uint64_t want = std::min(pieceSectors, totalSectors - doneSectors);
        uint64_t got = 0;
        const ErrorCode readResult = ReadSectors(
            want, writer->device, buffer, writer->firstSector + doneSectors, sectorSize, &got);
        // A successful read of zero sectors must end the loop as well, since `doneSectors` would
        // never advance. A shorter non-empty read is accepted: its sectors are written and the
        // next read starts right after them.
        if (readResult != err::kSuccess || got == 0) {
            // An unreadable piece ends the copy; what it did read is not written.
            result = readResult != err::kSuccess ? readResult : err::kReadFault;
            break;
        }
        const std::span<const uint8_t> data(buffer.data(), static_cast<size_t>(got * sectorSize));
        if (const ErrorCode rc = writer->file.Write(data); rc != err::kSuccess) {
            result = rc;
            break;
        }
        doneSectors += got;

        const uint64_t nowMs = clock();
        // Until the first interval has passed the callback receives -1; between updates it
        // receives the previous estimate.
        if (nowMs - lastEstimateMs >= kEstimateIntervalMs) {
            secondsLeft = SecondsLeft(nowMs - startMs, doneSectors * sectorSize, totalBytes);
            lastEstimateMs = nowMs;
        }
        if (writer->progress != nullptr) {
            const int stop = writer->progress(writer->userData, Percent(doneSectors, totalSectors),
                                              doneSectors, totalSectors, secondsLeft);
            // The piece just written is already counted, so it stays in the image. A stop on the
            // last piece still becomes the result.
            if (stop != 0) {
                result = stop;
                break;
            }
        }
    }

    // An existing, longer file would keep its old tail after the copy: cut it off, so the image
    // holds exactly what was copied.
    const ErrorCode cut = writer->file.Truncate(doneSectors * sectorSize);
    // The first failure or stop value wins; a failed cut is reported only when the copy itself
    // succeeded.
    if (result == err::kSuccess)
        result = cut;
    writer->file.Close();
    writer->device.Close();
    return Fail(result);
}

ErrorCode WriteImage(ImageWriter* writer, int diskNumber, uint64_t firstSector,
                     uint64_t sectorCount, const fs::path& target, void* userData,
                     const fs::path& root) {
    if (const ErrorCode rc =
            OpenImageWriter(writer, target, diskNumber, firstSector, sectorCount, userData, root);
        rc != err::kSuccess) {
        return rc;
    }
    return CopyImage(writer);
}

}  // namespace torvane
