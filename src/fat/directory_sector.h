// Tests that tell FAT directory entries and sectors of them from other data.
#pragma once

#include <cstdint>
#include <span>

namespace torvane {

// True for a sector that holds FAT directory entries.
bool IsFatDirectorySector(std::span<const uint8_t> sector);

}  // namespace torvane
