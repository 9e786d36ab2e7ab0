/*
 * Holds a disk image as one byte vector whose size is fixed at construction, and hands it out as a
 * memory device, a sector source or a file. Writes go through one range check before they touch
 * the vector, and the Put calls return the image so that they can be chained. Devices and sources
 * are built from the bytes as they stand, so the image has to be filled first.
 */
#include "support/synthetic_image.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/binary.h"

namespace torvane::testing {

SyntheticImage::SyntheticImage(uint64_t byteLength, uint8_t fill)
    : bytes_(static_cast<size_t>(byteLength), fill) {}

void SyntheticImage::Check(uint64_t offset, uint64_t length) const {
    // Subtracting after the first test avoids the sum offset + length, which could wrap around.
    // With 1024 bytes, offset 1000 accepts length 24 and rejects 25; offset 1024 accepts only
    // length 0.
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
        throw std::out_of_range("synthetic image write at " + std::to_string(offset) + "+" +
                                std::to_string(length) + " past its end " +
                                std::to_string(bytes_.size()));
    }
}

std::span<uint8_t> SyntheticImage::Sector(uint64_t lba, uint32_t sectorSize) {
    Check(lba * sectorSize, sectorSize);
    // The span points into the image itself, so writing through it changes the image, and it must
    // not outlive it.
    return std::span<uint8_t>(bytes_).subspan(static_cast<size_t>(lba * sectorSize), sectorSize);
}

SyntheticImage& SyntheticImage::Put(uint64_t offset, std::span<const uint8_t> data) {
    Check(offset, data.size());
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<ptrdiff_t>(offset));
    return *this;
}

// Only the characters of the view are written, with no terminating zero.
SyntheticImage& SyntheticImage::PutText(uint64_t offset, std::string_view text) {
    return Put(offset, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

SyntheticImage& SyntheticImage::PutU8(uint64_t offset, uint8_t value) {
    Check(offset, 1);
    bytes_[static_cast<size_t>(offset)] = value;
    return *this;
}

SyntheticImage& SyntheticImage::PutLe16(uint64_t offset, uint16_t value) {
    Check(offset, 2);
    StoreLe16(bytes_, static_cast<size_t>(offset), value);
    return *this;
}

SyntheticImage& SyntheticImage::PutLe32(uint64_t offset, uint32_t value) {
    Check(offset, 4);
    StoreLe32(bytes_, static_cast<size_t>(offset), value);
    return *this;
}

SyntheticImage& SyntheticImage::PutLe64(uint64_t offset, uint64_t value) {
    Check(offset, 8);
    StoreLe64(bytes_, static_cast<size_t>(offset), value);
    return *this;
}

uint8_t SectorPatternByte(uint64_t lba, size_t index) {
    // Since 256 * 7 is a multiple of 256, the shifted term is what tells index 256 from index 0:
    // in sector 1 they give 132 and 131. The pattern repeats every 256 sectors.
    return static_cast<uint8_t>((lba * 131 + index * 7 + (index >> 8)) & 0xFF);
}

SyntheticImage& SyntheticImage::MarkSector(uint64_t lba, uint32_t sectorSize) {
    std::span<uint8_t> sector = Sector(lba, sectorSize);
    for (size_t i = 0; i < sector.size(); ++i)
        sector[i] = SectorPatternByte(lba, i);
    return *this;
}

std::unique_ptr<MemorySectorDevice> SyntheticImage::ToDevice() const {
    return std::make_unique<MemorySectorDevice>(bytes_);
}

SectorSource SyntheticImage::ToSource() const {
    SectorSource source;
    OpenMemorySource(ToDevice(), bytes_.size(), &source);
    return source;
}

void SyntheticImage::WriteTo(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()),
              static_cast<std::streamsize>(bytes_.size()));
    // A failed open is caught here too, because writing to a stream that did not open leaves it in
    // a failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace torvane::testing
