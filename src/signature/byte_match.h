// Byte-pattern tests on sector data, all checked against the span's end.
//
// Patterns are string views so that signatures read like the format documents them
// ("\x89PNG\r\n\x1a\n"sv); use the sv suffix for patterns holding a zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace torvane {

inline constexpr size_t kNotFound = static_cast<size_t>(-1);

// True when `pattern` lies at `offset` of `data` (and fits there).
inline bool HasBytes(std::span<const uint8_t> data, size_t offset, std::string_view pattern) {
    return offset <= data.size() && pattern.size() <= data.size() - offset &&
           std::memcmp(data.data() + offset, pattern.data(), pattern.size()) == 0;
}

// Offset of the first `pattern` at or after `from`, or kNotFound.
inline size_t FindBytes(std::span<const uint8_t> data, std::string_view pattern, size_t from = 0) {
    if (pattern.empty() || from > data.size())
        return kNotFound;
    const void* hit =
        memmem(data.data() + from, data.size() - from, pattern.data(), pattern.size());
    return hit == nullptr ? kNotFound
                          : static_cast<size_t>(static_cast<const uint8_t*>(hit) - data.data());
}

// Offset of the last `pattern` in `data`, or kNotFound.
inline size_t FindLastBytes(std::span<const uint8_t> data, std::string_view pattern) {
    size_t last = kNotFound;
    for (size_t at = FindBytes(data, pattern); at != kNotFound;
         at = FindBytes(data, pattern, at + 1)) {
        last = at;
    }
    return last;
}

inline uint16_t LoadBe16(std::span<const uint8_t> data, size_t offset) {
    if (offset > data.size() || data.size() - offset < 2)
        return 0;
    return static_cast<uint16_t>((data[offset] << 8) | data[offset + 1]);
}

inline uint32_t LoadBe32(std::span<const uint8_t> data, size_t offset) {
    if (offset > data.size() || data.size() - offset < 4)
        return 0;
    return (static_cast<uint32_t>(data[offset]) << 24) |
           (static_cast<uint32_t>(data[offset + 1]) << 16) |
           (static_cast<uint32_t>(data[offset + 2]) << 8) | data[offset + 3];
}

inline uint64_t LoadBe64(std::span<const uint8_t> data, size_t offset) {
    if (offset > data.size() || data.size() - offset < 8)
        return 0;
    return uint64_t{LoadBe32(data, offset)} << 32 | LoadBe32(data, offset + 4);
}

}  // namespace torvane
