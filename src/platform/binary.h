// Little-endian loads and stores on byte spans, checked against the span's end.
//
// Disk structures are never cast to packed structs: fields are read one by one through these
// helpers, which return 0 for a field that does not fit in the span instead of reading past it.
// Callers that must tell "zero" from "missing" check `Fits` first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace torvane {

inline bool Fits(std::span<const uint8_t> data, size_t offset, size_t length) {
    return offset <= data.size() && length <= data.size() - offset;
}

inline uint8_t LoadU8(std::span<const uint8_t> data, size_t offset) {
    return Fits(data, offset, 1) ? data[offset] : 0;
}

inline uint16_t LoadLe16(std::span<const uint8_t> data, size_t offset) {
    if (!Fits(data, offset, 2))
        return 0;
    return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

inline uint32_t LoadLe32(std::span<const uint8_t> data, size_t offset) {
    if (!Fits(data, offset, 4))
        return 0;
    return static_cast<uint32_t>(data[offset]) | (static_cast<uint32_t>(data[offset + 1]) << 8) |
           (static_cast<uint32_t>(data[offset + 2]) << 16) |
           (static_cast<uint32_t>(data[offset + 3]) << 24);
}

inline uint64_t LoadLe64(std::span<const uint8_t> data, size_t offset) {
    if (!Fits(data, offset, 8))
        return 0;
    return static_cast<uint64_t>(LoadLe32(data, offset)) |
           (static_cast<uint64_t>(LoadLe32(data, offset + 4)) << 32);
}

// Stores return false and write nothing when the field does not fit.
template <typename Unsigned>
inline bool StoreLe(std::span<uint8_t> data, size_t offset, Unsigned value) {
    if (!Fits(data, offset, sizeof(Unsigned)))
        return false;
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        data[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return true;
}

inline bool StoreLe16(std::span<uint8_t> data, size_t offset, uint16_t value) {
    return StoreLe(data, offset, value);
}
inline bool StoreLe32(std::span<uint8_t> data, size_t offset, uint32_t value) {
    return StoreLe(data, offset, value);
}
inline bool StoreLe64(std::span<uint8_t> data, size_t offset, uint64_t value) {
    return StoreLe(data, offset, value);
}

}  // namespace torvane
