// FoundFile: the record of one found file or folder.
//
// Every engine writes it, the scan logs store it byte for byte (so its 346-byte little-endian
// layout is a file format), the result store and the front ends read it. In memory it is a plain
// struct; `EncodeFoundFile` and `DecodeFoundFile` convert to and from the on-disk bytes explicitly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace torvane {

inline constexpr size_t kFoundFileSize = 346;
inline constexpr size_t kFoundFileNameSize = 260;

// Which engine produced a record; the deep engine sends each item back to its producer by this.
namespace engine_kind {
inline constexpr uint32_t kFastNtfs = 0;
inline constexpr uint32_t kFastFat = 1;
inline constexpr uint32_t kProfessionalNtfs = 2;
inline constexpr uint32_t kProfessionalFat = 3;
inline constexpr uint32_t kSignature = 4;
}  // namespace engine_kind

// Placeholder folders made up by an engine carry this cluster size.
inline constexpr uint32_t kPlaceholderClusterSize = 0xFFFF'FFFF;

struct FoundFile {
    uint16_t driveLetter = 0;     // the volume's letter, or its list number (images from 1001)
    uint32_t engineKind = 0;      // engine_kind
    uint32_t isFolder = 0;        // 1 for a folder
    uint32_t isDeleted = 0;       // 1 when deleted, or inside a deleted folder
    uint32_t contentOk = 1;       // 0 when the data's start disagrees with the extension
    uint32_t recordNumber = 0;    // 1-based position in its scan log
    uint32_t locator = 0;         // FAT: first cluster; NTFS: MFT record number
    uint32_t clusterSize = 0;     // bytes per cluster of the volume
    uint64_t creationTime = 0;    // FILETIME
    uint64_t accessTime = 0;      // FILETIME
    uint64_t writeTime = 0;       // FILETIME
    uint64_t size = 0;            // bytes; 0 for folders
    uint64_t dataStart = 0;       // FAT: first sector of the data area, relative to the partition
    uint64_t entrySector = 0;     // absolute sector of the directory entry or file record
    uint64_t partitionStart = 0;  // absolute first sector of the item's partition
    std::array<char, kFoundFileNameSize> name{};  // UTF-8, zero-terminated

    // The name up to its terminating zero.
    std::string_view Name() const;
    // Stores a name, cut at a character boundary to fit 259 bytes; the rest is zero-filled.
    void SetName(std::string_view text);
};

// Byte offsets of the fields in the on-disk record.
namespace found_file_offset {
inline constexpr size_t kDriveLetter = 0;
inline constexpr size_t kEngineKind = 2;
inline constexpr size_t kIsFolder = 6;
inline constexpr size_t kIsDeleted = 10;
inline constexpr size_t kContentOk = 14;
inline constexpr size_t kRecordNumber = 18;
inline constexpr size_t kLocator = 22;
inline constexpr size_t kClusterSize = 26;
inline constexpr size_t kCreationTime = 30;
inline constexpr size_t kAccessTime = 38;
inline constexpr size_t kWriteTime = 46;
inline constexpr size_t kSize = 54;
inline constexpr size_t kDataStart = 62;
inline constexpr size_t kEntrySector = 70;
inline constexpr size_t kPartitionStart = 78;
inline constexpr size_t kName = 86;
}  // namespace found_file_offset

static_assert(found_file_offset::kName + kFoundFileNameSize == kFoundFileSize,
              "the name field must end the 346-byte record");

using FoundFileBytes = std::array<uint8_t, kFoundFileSize>;

void EncodeFoundFile(const FoundFile& record, std::span<uint8_t, kFoundFileSize> out);
FoundFileBytes EncodeFoundFile(const FoundFile& record);
FoundFile DecodeFoundFile(std::span<const uint8_t, kFoundFileSize> bytes);

}  // namespace torvane
