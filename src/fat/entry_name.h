// Names of FAT directory entries as UTF-8: short names decoded from the OEM code page, and long
// names put together from the UTF-16 parts that precede their short entry.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "disk/fat_directory_entry.h"

namespace torvane {

// The short name of an entry: the 8 name bytes without trailing blanks, then, when
// `withExtension` and the extension is not blank, "." and the extension without trailing blanks.
// A–Z are lowered; a deleted entry's first byte becomes "!".
std::string ShortEntryName(const FatEntry& entry, bool withExtension);

// Collects long-name parts. They come last part first on disk, so each part is placed in front
// of the ones before it.
class LongNameAssembler {
  public:
    // Room for the parts of the longest name: 20 parts of 13 units would fill it completely.
    static constexpr size_t kCapacityUnits = 260;

    // Places the part in front; false (and nothing placed) when it does not fit, which ends the
    // walk of the folder.
    bool AddPart(const FatEntry& entry);
    bool Pending() const { return start_ < kCapacityUnits; }
    void Clear() { start_ = kCapacityUnits; }
    // The name up to its terminating zero or padding.
    std::string Utf8() const;

  private:
    std::array<char16_t, kCapacityUnits> units_{};
    size_t start_ = kCapacityUnits;
};

}  // namespace torvane
