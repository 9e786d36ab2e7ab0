// Copies a sector range of a disk, sector by sector, into an image file.
//
// The image has no header: byte k of the file is byte k of the range, so a partition image
// starts with the partition's boot sector and can be opened later as an image source. The disk
// is opened read-only; the copy goes in 64 KiB pieces, reports progress after each piece, and
// stops at the first unreadable piece (err::kReadFault), at a failed write, or when the progress
// callback returns non-zero. Whatever was copied stays in the file, which is cut to exactly that
// length.
#pragma once

#include <cstdint>
#include <filesystem>

#include "disk/sector_source.h"
#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane {

// Progress after each piece: percent done, sectors done and in all, and the estimated seconds
// left (-1 while there is no estimate). Non-zero stops the copy and becomes its result; the
// pop-up returns RESULT_CANCELLED when the user cancelled.
using ImageProgressCallback = int (*)(void* userData, int percent, uint64_t sectorsDone,
                                      uint64_t sectorsTotal, int32_t secondsLeft);

inline constexpr size_t kImagePieceBytes = 65536;
// How often the time-left estimate is worked out again.
inline constexpr uint64_t kEstimateIntervalMs = 5000;

struct ImageWriter {
    uint32_t sectorSize = 512;
    uint64_t firstSector = 0;
    // Sectors to copy; 0 when opening means the rest of the disk from firstSector.
    uint64_t sectorCount = 0;
    SectorSource device;
    FileHandle file;
    ImageProgressCallback progress = nullptr;
    void* userData = nullptr;
    // Milliseconds of a steady clock; tests substitute their own.
    uint64_t (*clockMs)() = nullptr;
};

// Opens disk `diskNumber` (numbered as `ListWholeDisks(root)`) read-only and the target file.
// A sector count of 0 takes the whole disk. The target is created when missing; an existing file
// is written from its start. `progress` and `clockMs` are left as the caller set them.
ErrorCode OpenImageWriter(ImageWriter* writer, const std::filesystem::path& target, int diskNumber,
                          uint64_t firstSector, uint64_t sectorCount, void* userData,
                          const std::filesystem::path& root = "/");
// The same for a disk given by its device node (or an image file standing in for one).
ErrorCode OpenImageWriterOnDevice(ImageWriter* writer, const std::filesystem::path& target,
                                  const std::filesystem::path& devicePath, uint64_t firstSector,
                                  uint64_t sectorCount, void* userData);
// The same for an image file read in sectors of `sectorSize` bytes (a multiple of 512): a
// partition or range of a whole-disk image, counted as its partition table counts.
ErrorCode OpenImageWriterOnImage(ImageWriter* writer, const std::filesystem::path& target,
                                 const std::filesystem::path& image, uint32_t sectorSize,
                                 uint64_t firstSector, uint64_t sectorCount, void* userData);
// The same for a source that is already open (an in-memory disk in tests).
ErrorCode OpenImageWriterOnSource(ImageWriter* writer, const std::filesystem::path& target,
                                  SectorSource source, uint64_t firstSector, uint64_t sectorCount,
                                  void* userData);

// Runs the copy of an opened writer and closes both handles. 0, an error code, or the progress
// callback's stop value.
ErrorCode CopyImage(ImageWriter* writer);

// Opens disk `diskNumber` and copies; the first failure or the stop value is returned.
ErrorCode WriteImage(ImageWriter* writer, int diskNumber, uint64_t firstSector,
                     uint64_t sectorCount, const std::filesystem::path& target, void* userData,
                     const std::filesystem::path& root = "/");

}  // namespace torvane
