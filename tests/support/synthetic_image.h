// Hand-made disk images for corner cases that real file-system tools will not produce.
//
// Build the bytes with the Put* calls (little-endian, bounds-checked: a write past the end is a
// test bug and throws), then open them as a sector source in memory or write them to a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "disk/sector_source.h"

namespace torvane::testing {

class SyntheticImage {
  public:
    explicit SyntheticImage(uint64_t byteLength, uint8_t fill = 0);

    uint64_t size() const { return bytes_.size(); }
    std::span<uint8_t> bytes() { return bytes_; }
    std::span<const uint8_t> bytes() const { return bytes_; }
    // The bytes of one sector.
    std::span<uint8_t> Sector(uint64_t lba, uint32_t sectorSize = 512);

    SyntheticImage& Put(uint64_t offset, std::span<const uint8_t> data);
    SyntheticImage& PutText(uint64_t offset, std::string_view text);
    SyntheticImage& PutU8(uint64_t offset, uint8_t value);
    SyntheticImage& PutLe16(uint64_t offset, uint16_t value);
    SyntheticImage& PutLe32(uint64_t offset, uint32_t value);
    SyntheticImage& PutLe64(uint64_t offset, uint64_t value);
    // Fills a whole sector with a byte pattern derived from its number, so misplaced reads show.
    SyntheticImage& MarkSector(uint64_t lba, uint32_t sectorSize = 512);

    // A memory device over a copy of the bytes (configure short reads or bad ranges on it).
    std::unique_ptr<MemorySectorDevice> ToDevice() const;
    // A sector source over a copy of the bytes, 512-byte sectors.
    SectorSource ToSource() const;
    void WriteTo(const std::filesystem::path& path) const;

  private:
    void Check(uint64_t offset, uint64_t length) const;
    std::vector<uint8_t> bytes_;
};

// The byte MarkSector writes at position `index` of sector `lba`.
uint8_t SectorPatternByte(uint64_t lba, size_t index);

}  // namespace torvane::testing
