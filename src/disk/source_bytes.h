// Byte-addressed reads of a sector source, for parsers whose structures are not placed in the
// source's own sectors (a GPT of 4096-byte sectors in an image counted in 512-byte ones).
#pragma once

#include <cstdint>
#include <span>

#include "disk/sector_source.h"

namespace torvane {

// The source's length in bytes: its sector count times its own sector size.
uint64_t SourceBytes(const SectorSource& source);

// Fills `out` with the bytes at `offset`, read through ReadSectors in the source's own sectors.
// err::kInvalidParameter when the range does not lie inside the source; err::kReadFault when a
// read failed or came back short.
ErrorCode ReadSourceBytes(SectorSource& source, uint64_t offset, std::span<uint8_t> out);

}  // namespace torvane
