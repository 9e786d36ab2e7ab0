// Any bytes, taken as a sector, get an answer from the directory-sector test without reading
// outside them; an accepted sector's entries up to the end of the directory are each plausible.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "disk/fat_directory_entry.h"
#include "disk/fat_directory_sector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> sector(data, size);
    const bool accepted = torvane::IsFatDirectorySector(sector);
    const size_t count = size / torvane::kFatEntrySize;
    for (size_t index = 0; index < count; ++index) {
        const bool plausible = torvane::IsPlausibleFatEntry(sector, index);
        const torvane::FatEntry entry(sector, index);
        if (accepted && index > 0 && entry.FirstByte() == 0)
            break;
        if (accepted && !plausible)
            std::abort();
    }
    return 0;
}
