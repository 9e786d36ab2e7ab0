// Image files of whole disks, opened by a number as the machine's disks are.
//
// The engines open a partition as a range of a numbered disk (OpenPhysicalDrive with the disk's
// number, start and length). A partition inside an image file is opened the same way: the image
// is given a disk number of its own, far above any real disk's, and OpenPhysicalDrive opens the
// image for it, counted in the sectors its partition table uses. An image keeps its number for
// the life of the process, so engines made for it at different times agree.
#pragma once

#include <cstdint>
#include <filesystem>

#include "disk/sector_source.h"
#include "platform/error.h"

namespace torvane {

inline constexpr int kFirstImageDiskNumber = 1 << 24;
// More images than this in one process are refused (a number is never handed out twice).
inline constexpr int kMaxImageDisks = 1 << 16;

struct ImageDisk {
    std::filesystem::path path;  // canonical
    uint32_t sectorSize = kImageSectorSize;
};

// The number of the image at `path` read in sectors of `sectorSize` bytes (the same file with
// another sector size gets another number). -1 when the file has no canonical path or the numbers
// ran out.
int AttachImageDisk(const std::filesystem::path& path, uint32_t sectorSize);

bool IsImageDiskNumber(int diskNumber);
// The image behind a number; false for numbers never handed out.
bool FindImageDisk(int diskNumber, ImageDisk* out);

// Opens the image of `diskNumber` read-only; its sector count is its size / its sector size.
ErrorCode OpenImageDisk(SectorSource* source, int diskNumber);

}  // namespace torvane
