// Which file system a partition or an image holds, judged from its first 16 KiB.
//
// The tests are fixed and run in order: an NTFS boot sector, a FAT boot sector, an ext
// superblock at byte 1024; anything else is Other. The professional engines reuse the single
// boot-sector tests to judge candidate boot sectors found on damaged volumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace torvane {

enum class FileSystemKind { kNtfs, kFat, kExt, kOther };

// Bytes read from the start of a partition or image before its engine is chosen.
inline constexpr size_t kDetectionBytes = 16384;
inline constexpr size_t kBootSectorBytes = 512;
// Where the ext superblock starts in the detection buffer, and how many of its bytes are tested.
inline constexpr size_t kExtSuperblockOffset = 1024;
inline constexpr size_t kExtSuperblockBytes = 1024;

// Each boot-sector test looks at the first 512 bytes; a shorter span is never a match.
// IsFatBootSector works out the cluster count in unsigned 32-bit arithmetic: a layout larger
// than the volume wraps around rather than going negative.
bool IsNtfsBootSector(std::span<const uint8_t> sector);
bool IsFatBootSector(std::span<const uint8_t> sector);
bool IsFat1216Bpb(std::span<const uint8_t> sector);
bool IsFat32Bpb(std::span<const uint8_t> sector);
// A BitLocker volume, or a boot sector carrying the marker BitLocker leaves at 0x1E0.
bool IsEncryptedVolume(std::span<const uint8_t> sector);
// `superblock` starts at the superblock (byte 1024 of the volume); shorter than the fields
// tested is never a match. The group counts are compared in unsigned 32-bit arithmetic; the first
// data block must be 1 for 1 KiB blocks (log block size 0) and 0 for any other log block size.
bool IsExtSuperblock(std::span<const uint8_t> superblock);

// Runs the tests in order over the first bytes of a volume (normally kDetectionBytes of them).
FileSystemKind ClassifyFileSystem(std::span<const uint8_t> volumeStart);

// "NTFS", "FAT", "ext" or "other", for messages.
const char* FileSystemKindName(FileSystemKind kind);

}  // namespace torvane
