// CRC-32 as GPT headers and entry arrays carry it (the IEEE polynomial, reflected, as zlib).
#pragma once

#include <cstdint>
#include <span>

namespace torvane {

// The CRC of `bytes`; pass an earlier result as `crc` to continue over more bytes.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace torvane
