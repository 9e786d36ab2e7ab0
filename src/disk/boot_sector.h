// Where the fields of a FAT or NTFS boot sector lie.
//
// Both start with a jump, an 8-character OEM name and the BIOS parameter block up to 0x18 (NTFS
// keeps the FAT-only fields of it zero). FAT12/16 then carries its extended fields directly,
// FAT32 first its own FAT size and root cluster, and NTFS its 64-bit volume size and MFT place.
// Every sector ends with the 0x55 0xAA signature at 0x1FE.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvane::boot_sector {

inline constexpr size_t kJump = 0x00;
inline constexpr size_t kOemName = 0x03;            // 8 characters
inline constexpr size_t kBytesPerSector = 0x0B;     // u16
inline constexpr size_t kSectorsPerCluster = 0x0D;  // u8; NTFS: see NtfsSectorsPerCluster
inline constexpr size_t kReservedSectors = 0x0E;    // u16
inline constexpr size_t kFatCount = 0x10;           // u8
inline constexpr size_t kRootEntries = 0x11;        // u16, 0 on FAT32
inline constexpr size_t kTotalSectors16 = 0x13;     // u16, 0 when the u32 at 0x20 counts
inline constexpr size_t kFatSectors16 = 0x16;       // u16, 0 on FAT32
inline constexpr size_t kTotalSectors32 = 0x20;     // u32

// FAT32 only.
inline constexpr size_t kFatSectors32 = 0x24;   // u32
inline constexpr size_t kRootCluster = 0x2C;    // u32
inline constexpr size_t kFat32TypeName = 0x52;  // 8 characters, kFat32Type
inline constexpr std::string_view kFat32Type = "FAT32   ";

// NTFS only.
inline constexpr size_t kNtfsTotalSectors = 0x28;  // u64
inline constexpr size_t kNtfsMftCluster = 0x30;    // u64
inline constexpr std::string_view kNtfsOemName = "NTFS    ";

inline constexpr size_t kSignature = 0x1FE;  // 0x55 0xAA

// The sector sizes the FAT and NTFS parsers take from kBytesPerSector: 512 to 4096 bytes, a
// power of two.
inline constexpr bool IsSupportedSectorSize(uint32_t bytes) {
    return bytes >= 512 && bytes <= 4096 && std::has_single_bit(bytes);
}

// Sectors per cluster of an NTFS boot sector's byte at kSectorsPerCluster: 1 to 127 as they
// stand, 0x80 as 128 (64 KiB clusters on 512-byte sectors, as mkntfs and format make them); 0
// for the larger values, which encode the cluster size as a negative power of two.
inline constexpr uint32_t NtfsSectorsPerCluster(uint8_t value) {
    if (value == 0x80)
        return 128;
    return value < 0x80 ? value : 0;
}

}  // namespace torvane::boot_sector
