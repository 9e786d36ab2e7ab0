// Sector sources: the one gate through which every raw read of a disk or image passes.
//
// A source is a whole physical disk or an image file, addressed by absolute sector numbers from 0.
// Partitions are ranges of their disk's sectors, never opened on their own. `ReadSectors` refuses
// reads past the source's sector count and reports failed or empty reads, so engines stop at the
// end of a partition or disk without special cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane {

// Where the bytes of a source come from. One read at a byte offset; a short read is allowed and
// 0 bytes means the end was reached.
class SectorDevice {
  public:
    virtual ~SectorDevice() = default;
    virtual ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) = 0;
    // The device's length in bytes now, so that a long reader notices a source that changed size
    // under it. False when it cannot be told.
    virtual bool CurrentBytes(uint64_t* /*bytes*/) const { return false; }
};

// Reads an open file or block device.
class FileSectorDevice final : public SectorDevice {
  public:
    explicit FileSectorDevice(FileHandle file) : file_(std::move(file)) {}
    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override;
    bool CurrentBytes(uint64_t* bytes) const override { return file_.Size(bytes) == err::kSuccess; }

  private:
    FileHandle file_;
};

// Holds the bytes in memory: for tests and fuzzing. It can simulate awkward media: reads that
// return at most `maxReadBytes` at a time, and byte ranges that fail with a read fault.
class MemorySectorDevice final : public SectorDevice {
  public:
    explicit MemorySectorDevice(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override;
    bool CurrentBytes(uint64_t* bytes) const override {
        *bytes = bytes_.size();
        return true;
    }

    void SetMaxReadBytes(size_t limit) { maxReadBytes_ = limit; }
    // Any read that would touch a byte in [offset, offset + length) fails with err::kReadFault.
    void AddBadRange(uint64_t offset, uint64_t length) { badRanges_.push_back({offset, length}); }

  private:
    struct Range {
        uint64_t offset;
        uint64_t length;
    };
    std::vector<uint8_t> bytes_;
    size_t maxReadBytes_ = 0;  // 0 = no limit
    std::vector<Range> badRanges_;
};

// Cylinder/head/sector geometry of a disk; partitioning rules round to its cylinders.
struct DiskGeometry {
    uint64_t cylinders = 0;
    uint32_t heads = 255;
    uint32_t sectorsPerTrack = 63;
};

struct SectorSource {
    std::unique_ptr<SectorDevice> device;
    // Sectors that may be read. For image files always counted in 512-byte units, whatever sector
    // size is later passed to reads.
    uint64_t sectorCount = 0;
    // The device's own bytes per sector (512 for images): what engines read with before they
    // know the file system's sector size.
    uint32_t sectorSize = 512;
    DiskGeometry geometry;

    bool IsOpen() const { return device != nullptr; }
    void Close() { *this = SectorSource(); }
};

inline constexpr uint32_t kImageSectorSize = 512;
inline constexpr size_t kReadPieceBytes = 65536;

// Opens an image file read-only; its sector count is its size / 512 (a trailing partial sector
// is not counted). Read-only files and write-protected media open fine.
ErrorCode OpenImageFile(const std::filesystem::path& path, SectorSource* source);
// The same for a file that is already open.
ErrorCode OpenImageHandle(FileHandle file, SectorSource* source);

// Opens disk N, the N-th whole disk in the order of `ListWholeDisks`, read-only; numbers of
// image disks (image_disks.h) open their image.
ErrorCode OpenPhysicalDrive(SectorSource* source, int diskNumber,
                            const std::filesystem::path& root = "/");

// Opens a block device node read-only and reads its sector size, length and geometry. A regular
// file is accepted too and treated as an image.
ErrorCode OpenBlockDevice(const std::filesystem::path& devicePath, SectorSource* source);

// Wraps bytes already in memory, counted in 512-byte sectors like an image.
void OpenMemorySource(std::unique_ptr<MemorySectorDevice> device, uint64_t byteLength,
                      SectorSource* source);

// Reads `count` sectors of `sectorSize` bytes starting at `lba` into `buffer`.
// err::kInvalidParameter: lba + count passes the sector count, the sector size is 0, or the buffer
//     is too small; nothing is read and *sectorsRead is left alone.
// err::kReadFault: a read failed or returned nothing; *sectorsRead tells how many whole sectors
//     arrived.
// Reads go out in pieces of at most 64 KiB; short reads are continued, not treated as errors.
ErrorCode ReadSectors(uint64_t count, SectorSource& source, std::span<uint8_t> buffer, uint64_t lba,
                      uint32_t sectorSize, uint64_t* sectorsRead);

// Reads `byteCount` bytes from the file's current position in pieces of at most 64 KiB.
// 0 when all arrived; err::kReadFault when a read failed or returned nothing; *bytesRead counts
// what arrived.
ErrorCode ReadFully(size_t byteCount, FileHandle& file, std::span<uint8_t> buffer,
                    size_t* bytesRead);

// The same for `count` sectors of `sectorSize` bytes, reporting whole sectors read.
ErrorCode ReadFullySectors(uint64_t count, uint32_t sectorSize, FileHandle& file,
                           std::span<uint8_t> buffer, uint64_t* sectorsRead);

}  // namespace torvane
