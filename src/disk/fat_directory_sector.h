// Tests that tell FAT directory entries and sectors of them from other data.
#pragma once

#include <cstdint>
#include <span>

namespace torvane {

// True when every 32-byte entry of `sector` is a plausible FAT directory entry (or the entries
// end in zeros after a first entry that is not zero). Shorter than 32 bytes counts as true.
bool IsFatDirectorySector(std::span<const uint8_t> sector);

}  // namespace torvane
