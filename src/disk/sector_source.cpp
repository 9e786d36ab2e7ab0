#include "disk/sector_source.h"

#include <algorithm>
#include <limits>

#include "disk/unreadable_areas.h"

namespace torvane {

namespace {

ErrorCode Fail(ErrorCode code) {
    SetLastError(code);
    return code;
}

// Multiplies two counts, refusing results that do not fit in `limit`.
bool CheckedProduct(uint64_t a, uint64_t b, uint64_t limit, uint64_t* out) {
    // Dividing the limit avoids an overflow in the product itself: for a limit of 1000 and a =
    // 512, 1000 / 512 = 1, so b = 2 is refused. Zero for a skips the division.
    if (a != 0 && b > limit / a)
        return false;
    *out = a * b;
    return true;
}

}  // namespace

ErrorCode FileSectorDevice::ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) {
    return file_.ReadAt(offset, buffer, got);
}

ErrorCode MemorySectorDevice::ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) {
    *got = 0;
    size_t wanted = buffer.size();
    if (maxReadBytes_ != 0)
        wanted = std::min(wanted, maxReadBytes_);
    // A read at or past the end succeeds with 0 bytes, which callers take as the end.
    if (offset >= bytes_.size() || wanted == 0)
        return err::kSuccess;
    wanted = static_cast<size_t>(std::min<uint64_t>(wanted, bytes_.size() - offset));
    for (const Range& bad : badRanges_) {
        // Two half-open ranges overlap when each starts before the other ends. The test uses the
        // length already cut by the read limit and the data's end, so a bad range beyond this
        // piece does not fail it.
        if (offset < bad.offset + bad.length && bad.offset < offset + wanted) {
            return Fail(err::kReadFault);
        }
    }
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), wanted, buffer.begin());
    *got = wanted;
    return err::kSuccess;
}

ErrorCode OpenImageFile(const std::filesystem::path& path, SectorSource* source) {
    if (source == nullptr)
        return Fail(err::kInvalidParameter);
    FileHandle file;
    if (const ErrorCode rc = FileHandle::OpenReadOnly(path, &file); rc != err::kSuccess)
        return rc;
    return OpenImageHandle(std::move(file), source);
}

ErrorCode OpenImageHandle(FileHandle file, SectorSource* source) {
    if (source == nullptr)
        return Fail(err::kInvalidParameter);
    uint64_t bytes = 0;
    if (const ErrorCode rc = file.Size(&bytes); rc != err::kSuccess)
        return rc;
    const int fd = file.fd();
    // A rescued image whose unreadable areas are registered counts the reads of them.
    source->device =
        WithRegisteredUnreadableAreas(fd, std::make_unique<FileSectorDevice>(std::move(file)));
    source->sectorCount = bytes / kImageSectorSize;
    source->sectorSize = kImageSectorSize;
    source->geometry = DiskGeometry{};
    return Fail(err::kSuccess);
}

// The length is taken from the caller and not compared with the bytes the device holds; a read
// beyond them gets 0 bytes and ends with 30.
void OpenMemorySource(std::unique_ptr<MemorySectorDevice> device, uint64_t byteLength,
                      SectorSource* source) {
    source->device = std::move(device);
    source->sectorCount = byteLength / kImageSectorSize;
    source->sectorSize = kImageSectorSize;
    source->geometry = DiskGeometry{};
}

ErrorCode ReadSectors(uint64_t count, SectorSource& source, std::span<uint8_t> buffer, uint64_t lba,
                      uint32_t sectorSize, uint64_t* sectorsRead) {
    if (!source.IsOpen())
        return Fail(err::kInvalidHandle);
    if (sectorSize == 0 || sectorsRead == nullptr)
        return Fail(err::kInvalidParameter);
    // The range test in the source's own sector units; a read ending at the last sector is fine.
    if (lba > source.sectorCount || count > source.sectorCount - lba) {
        return Fail(err::kInvalidParameter);
    }
    uint64_t byteCount = 0;
    uint64_t offset = 0;
    // The first product must fit the buffer, the second a signed 64-bit file offset.
    if (!CheckedProduct(count, sectorSize, buffer.size(), &byteCount) ||
        !CheckedProduct(lba, sectorSize, std::numeric_limits<int64_t>::max(), &offset)) {
        return Fail(err::kInvalidParameter);
    }

    uint64_t done = 0;
    ErrorCode result = err::kSuccess;
    while (done < byteCount) {
        const size_t piece =
            static_cast<size_t>(std::min<uint64_t>(byteCount - done, kReadPieceBytes));
        size_t got = 0;
        const ErrorCode rc = source.device->ReadAt(
            offset + done, buffer.subspan(static_cast<size_t>(done), piece), &got);
        // Zero bytes must end the loop, or it would repeat the same read forever. The device's own
        // error code is replaced by 30.
        if (rc != err::kSuccess || got == 0) {
            result = err::kReadFault;
            break;
        }
        done += got;
    }
    *sectorsRead = done / sectorSize;
    // The sector count is set on failure too, rounded down: 1500 bytes at 512 per sector count as
    // 2.
    return Fail(result);
}

ErrorCode ReadFully(size_t byteCount, FileHandle& file, std::span<uint8_t> buffer,
                    size_t* bytesRead) {
    if (bytesRead == nullptr || byteCount > buffer.size())
        return Fail(err::kInvalidParameter);
    size_t done = 0;
    ErrorCode result = err::kSuccess;
    while (done < byteCount) {
        const size_t piece = std::min(byteCount - done, kReadPieceBytes);
        size_t got = 0;
        // Read continues from the file position, so the bytes that arrived before a failure stay
        // consumed.
        const ErrorCode rc = file.Read(buffer.subspan(done, piece), &got);
        if (rc != err::kSuccess || got == 0) {
            result = err::kReadFault;
            break;
        }
        done += got;
    }
    *bytesRead = done;
    return Fail(result);
}

ErrorCode ReadFullySectors(uint64_t count, uint32_t sectorSize, FileHandle& file,
                           std::span<uint8_t> buffer, uint64_t* sectorsRead) {
    uint64_t byteCount = 0;
    if (sectorSize == 0 || sectorsRead == nullptr ||
        !CheckedProduct(count, sectorSize, buffer.size(), &byteCount)) {
        return Fail(err::kInvalidParameter);
    }
    size_t bytesRead = 0;
    // The cast loses nothing, because the product was limited to the buffer's size.
    const ErrorCode rc = ReadFully(static_cast<size_t>(byteCount), file, buffer, &bytesRead);
    *sectorsRead = bytesRead / sectorSize;
    return rc;
}

}  // namespace torvane
