// Scans of an allocation bitmap: bit i (least significant bit first) of byte i / 8 stands for
// cluster i, 1 = in use. Runs of whole bytes are passed over at once, so long used or free areas
// cost a byte compare per eight clusters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace torvane {

inline bool ClusterBitSet(std::span<const uint8_t> bits, uint64_t index) {
    return (bits[static_cast<size_t>(index / 8)] >> (index % 8)) & 1;
}

// The first index in [from, limit) whose bit equals `set`, or `limit` when there is none.
// `limit` must not exceed bits.size() * 8.
inline uint64_t FindClusterBit(std::span<const uint8_t> bits, uint64_t from, uint64_t limit,
                               bool set) {
    const uint8_t skipped = set ? 0x00 : 0xFF;
    uint64_t index = from;
    while (index < limit) {
        if (index % 8 == 0 && index + 8 <= limit &&
            bits[static_cast<size_t>(index / 8)] == skipped) {
            index += 8;
            continue;
        }
        if (ClusterBitSet(bits, index) == set)
            return index;
        ++index;
    }
    return limit;
}

}  // namespace torvane
