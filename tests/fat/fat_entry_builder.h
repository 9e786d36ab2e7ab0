// Builds FAT directory entries byte by byte for the directory tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/binary.h"

namespace torvane::testing {

// FAT date and time words of a calendar value.
inline uint16_t FatDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
inline uint16_t FatTime(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// A live archive file "README  TXT" of 700 bytes at cluster 3, all three times on
// 2023-06-15 12:34:56, as mtools writes it. Tests change single fields from here.
class FatEntryBuilder {
  public:
    FatEntryBuilder() {
        Name("README  TXT");
        Attributes(0x20);
        Created(FatDate(2023, 6, 15), FatTime(12, 34, 56));
        AccessDate(FatDate(2023, 6, 15));
        Modified(FatDate(2023, 6, 15), FatTime(12, 34, 56));
        Cluster(0, 3);
        Size(700);
    }

    // 11 bytes: name and extension, space-padded by the caller.
    FatEntryBuilder& Name(std::string_view shortName) {
        std::memcpy(bytes_.data(), shortName.data(), std::min<size_t>(shortName.size(), 11));
        return *this;
    }
    FatEntryBuilder& Byte(size_t offset, uint8_t value) {
        bytes_.at(offset) = value;
        return *this;
    }
    FatEntryBuilder& Attributes(uint8_t value) { return Byte(0x0B, value); }
    FatEntryBuilder& Created(uint16_t date, uint16_t time, uint8_t tenMs = 0) {
        Byte(0x0D, tenMs);
        StoreLe16(bytes_, 0x0E, time);
        StoreLe16(bytes_, 0x10, date);
        return *this;
    }
    FatEntryBuilder& AccessDate(uint16_t date) {
        StoreLe16(bytes_, 0x12, date);
        return *this;
    }
    FatEntryBuilder& Modified(uint16_t date, uint16_t time) {
        StoreLe16(bytes_, 0x16, time);
        StoreLe16(bytes_, 0x18, date);
        return *this;
    }
    FatEntryBuilder& Cluster(uint16_t high, uint16_t low) {
        StoreLe16(bytes_, 0x14, high);
        StoreLe16(bytes_, 0x1A, low);
        return *this;
    }
    FatEntryBuilder& Size(uint32_t value) {
        StoreLe32(bytes_, 0x1C, value);
        return *this;
    }
    FatEntryBuilder& Deleted() { return Byte(0, 0xE5); }
    // Turns the entry into long-name part `sequence` of a name whose short entry has
    // `checksum`; the name units are all "x".
    FatEntryBuilder& LongName(uint8_t sequence, uint8_t checksum) {
        bytes_.fill(0);
        bytes_[0] = sequence;
        for (size_t offset : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30})
            bytes_[offset] = 'x';
        bytes_[0x0B] = 0x0F;
        bytes_[0x0D] = checksum;
        return *this;
    }

    const std::array<uint8_t, 32>& bytes() const { return bytes_; }

  private:
    std::array<uint8_t, 32> bytes_{};
};

// Concatenates entries into one buffer, zero-padded to `totalSize` when that is larger.
inline std::vector<uint8_t> JoinEntries(std::initializer_list<FatEntryBuilder> entries,
                                        size_t totalSize = 0) {
    std::vector<uint8_t> bytes;
    for (const auto& entry : entries)
        bytes.insert(bytes.end(), entry.bytes().begin(), entry.bytes().end());
    if (bytes.size() < totalSize)
        bytes.resize(totalSize, 0);
    return bytes;
}

}  // namespace torvane::testing
