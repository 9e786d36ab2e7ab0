// FAT directory entries: field access over the 32 raw bytes, the plausibility test that tells a
// directory entry from other data, and the long-name checksum.
//
// Layout: 0x00 name (8 bytes; first byte 0x00 ends the directory, 0xE5 marks a deleted entry),
// 0x08 extension (3), 0x0B attributes, 0x0D creation time in 10 ms units, 0x0E creation time,
// 0x10 creation date, 0x12 last-access date, 0x14 high half of the first cluster, 0x16
// modification time, 0x18 modification date, 0x1A low half of the first cluster, 0x1C size.
// Long-name entries carry 13 UTF-16 units (5 at 0x01, 6 at 0x0E, 2 at 0x1C), their sequence
// number in byte 0 (0x40 marks the last part) and the short name's checksum at 0x0D.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/binary.h"
#include "platform/time.h"

namespace torvane {

inline constexpr size_t kFatEntrySize = 32;
inline constexpr size_t kFatShortNameSize = 11;
inline constexpr uint8_t kFatDeletedMarker = 0xE5;
inline constexpr uint8_t kFatLastLongNamePart = 0x40;

inline constexpr uint8_t kFatAttrReadOnly = 0x01;
inline constexpr uint8_t kFatAttrVolumeLabel = 0x08;
inline constexpr uint8_t kFatAttrLongName = 0x0F;
inline constexpr uint8_t kFatAttrDirectory = 0x10;
inline constexpr uint8_t kFatAttrArchive = 0x20;

// One entry of a buffer of entries. An index past the buffer gives an empty view whose fields
// all read as 0.
class FatEntry {
  public:
    FatEntry(std::span<const uint8_t> entries, size_t index)
        : bytes_(Fits(entries, index * kFatEntrySize, kFatEntrySize)
                     ? entries.subspan(index * kFatEntrySize, kFatEntrySize)
                     : std::span<const uint8_t>()) {}

    bool Exists() const { return !bytes_.empty(); }
    std::span<const uint8_t> bytes() const { return bytes_; }
    uint8_t Byte(size_t offset) const { return LoadU8(bytes_, offset); }

    uint8_t FirstByte() const { return Byte(0x00); }
    // The 8 name bytes followed by the 3 extension bytes.
    std::span<const uint8_t> ShortName() const {
        return Exists() ? bytes_.first(kFatShortNameSize) : bytes_;
    }
    uint8_t Attributes() const { return Byte(0x0B); }
    uint8_t CreationTenMs() const { return Byte(0x0D); }
    uint16_t CreationTime() const { return LoadLe16(bytes_, 0x0E); }
    uint16_t CreationDate() const { return LoadLe16(bytes_, 0x10); }
    uint16_t AccessDate() const { return LoadLe16(bytes_, 0x12); }
    uint16_t ClusterHigh() const { return LoadLe16(bytes_, 0x14); }
    uint16_t ModificationTime() const { return LoadLe16(bytes_, 0x16); }
    uint16_t ModificationDate() const { return LoadLe16(bytes_, 0x18); }
    uint16_t ClusterLow() const { return LoadLe16(bytes_, 0x1A); }
    uint32_t FirstCluster() const { return (uint32_t{ClusterHigh()} << 16) | ClusterLow(); }
    uint32_t Size() const { return LoadLe32(bytes_, 0x1C); }
    // The times as FILETIME values, 0 where a field holds no real date and time; the access
    // field is a date alone (midnight).
    FileTime CreationFileTime() const;
    FileTime AccessFileTime() const;
    FileTime ModificationFileTime() const;

    bool IsDeleted() const { return FirstByte() == kFatDeletedMarker; }
    bool IsLongName() const { return Attributes() == kFatAttrLongName; }
    bool IsVolumeLabel() const { return Attributes() == kFatAttrVolumeLabel; }
    bool IsDirectory() const { return (Attributes() & kFatAttrDirectory) != 0; }
    // Long-name entries only.
    uint8_t LongNameSequence() const {
        return static_cast<uint8_t>(FirstByte() & ~kFatLastLongNamePart);
    }
    uint8_t LongNameChecksum() const { return Byte(0x0D); }

  private:
    std::span<const uint8_t> bytes_;
};

// True when entry `index` and the one after it are the "." / ".." pair that opens every
// subdirectory.
bool IsFatDotPair(std::span<const uint8_t> entries, size_t index);

// True when entry `index` of `entries` is plausible as a FAT directory entry, live or deleted.
// The next entry, when the buffer holds it, lets a "." entry pass as part of its pair.
bool IsPlausibleFatEntry(std::span<const uint8_t> entries, size_t index);

// The checksum that long-name entries carry of their short name (11 bytes: name, extension).
uint8_t FatLongNameChecksum(std::span<const uint8_t> shortName);

}  // namespace torvane
