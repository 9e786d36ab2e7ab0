/*
 * Condenses a volume's size, both its edges and spaced samples into one figure while reading only
 * a fraction of a large volume. Everything feeds a single running hash, so the constants and the
 * order of the steps are part of the result: changing them makes figures registered earlier
 * mismatch. One failed read makes the whole result 0.
 */
#include <algorithm>
#include <vector>

#include "results/volume_state.h"

namespace torvane {

namespace {

constexpr uint64_t kEdgeBytes = 1 << 20;
constexpr uint64_t kSampleBytes = 4096;
constexpr uint64_t kSampleCount = 62;

// FNV-1a over 64 bits.
class Fnv64 {
  public:
    void Add(std::span<const uint8_t> bytes) {
        for (const uint8_t b : bytes) {
            hash_ ^= b;
            hash_ *= 0x100000001B3ULL;
        }
    }
    // Low byte first, so the result does not depend on the host's byte order.
    void AddNumber(uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            const uint8_t b = static_cast<uint8_t>(value >> (8 * i));
            Add(std::span<const uint8_t>(&b, 1));
        }
    }
    uint64_t value() const { return hash_; }

  private:
    uint64_t hash_ = 0xCBF29CE484222325ULL;
};

}  // namespace

uint64_t VolumeContentFingerprint(SectorSource& source, uint64_t startSector,
                                  uint64_t sectorCount) {
    const uint32_t sectorSize = source.sectorSize != 0 ? source.sectorSize : kImageSectorSize;
    if (sectorCount == 0 || !source.IsOpen())
        return 0;
    // With 512-byte sectors this is 2048 edge and 8 sample sectors; the lower bound of one matters
    // for sectors larger than the byte amount.
    const uint64_t edgeSectors = std::max<uint64_t>(1, kEdgeBytes / sectorSize);
    const uint64_t sampleSectors = std::max<uint64_t>(1, kSampleBytes / sectorSize);

    Fnv64 hash;
    hash.AddNumber(sectorCount);
    hash.AddNumber(sectorSize);
    std::vector<uint8_t> buffer;
    // Reads `count` sectors at `relative` (clipped to the volume) into the hash.
    auto addRange = [&](uint64_t relative, uint64_t count) {
        // `relative` must be below `sectorCount`, or the subtraction wraps.
        count = std::min(count, sectorCount - relative);
        buffer.resize(count * sectorSize);
        uint64_t read = 0;
        if (ReadSectors(count, source, buffer, startSector + relative, sectorSize, &read) != 0)
            return false;
        hash.Add(buffer);
        return true;
    };
    if (!addRange(0, edgeSectors))
        return 0;
    // A volume no longer than one edge was already hashed whole; below two edges the ranges
    // overlap, which is harmless.
    if (sectorCount > edgeSectors &&
        !addRange(sectorCount - std::min(edgeSectors, sectorCount), edgeSectors)) {
        return 0;
    }
    for (uint64_t i = 1; i <= kSampleCount; ++i) {
        // sectorCount * i / (kSampleCount + 1) without overflowing.
        constexpr uint64_t kParts = kSampleCount + 1;
        // For 1000 sectors and i = 62: 15 * 62 + 55 * 62 / 63 = 930 + 54 = 984, always inside the
        // volume.
        const uint64_t at = sectorCount / kParts * i + sectorCount % kParts * i / kParts;
        if (!addRange(at, sampleSectors))
            return 0;
    }
    // A genuine hash of 0 becomes 1, as 0 is reserved for "unknown".
    return hash.value() != 0 ? hash.value() : 1;
}

}  // namespace torvane
