#include "disk/fat_directory_sector.h"

#include <algorithm>
#include <cstring>

#include "disk/fat_directory_entry.h"

namespace torvane {
namespace {

// How many entries after a long-name entry may hold the rest of its sequence and its short entry.
constexpr size_t kLongNameReach = 18;

bool AllZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte == 0; });
}

// A filler pattern of 16 bytes or a divisor of it repeats bytes 1-14 as bytes 17-30.
bool RepeatsEvery16Bytes(const FatEntry& entry) {
    const auto bytes = entry.bytes();
    return std::memcmp(bytes.data() + 1, bytes.data() + 17, 14) == 0;
}

// The sequence that starts at long-name entry `index` goes on as a directory's would: further
// plausible long-name entries with the same checksum, then a short entry that is deleted or whose
// name has that checksum. A sequence still going at the end of the sector continues in the next
// one (directories are not aligned to long names), so it passes; the lost-directory engine joins
// the two sectors.
bool LongNameSequenceFits(std::span<const uint8_t> entries, size_t index) {
    const uint8_t checksum = FatEntry(entries, index).LongNameChecksum();
    for (size_t next = index + 1; next <= index + kLongNameReach; ++next) {
        const FatEntry entry(entries, next);
        if (!entry.Exists())
            return true;
        if (entry.IsLongName()) {
            if (!IsPlausibleFatEntry(entries, next) || entry.LongNameChecksum() != checksum)
                return false;
            continue;
        }
        return entry.IsDeleted() || FatLongNameChecksum(entry.ShortName()) == checksum;
    }
    return false;
}

// Checks that only short entries get: a set creation time, a name made of printable bytes
// without ".", padding spaces only at the end of the name and of the extension, and double-byte
// characters in whole pairs.
bool IsPlausibleShortEntry(const FatEntry& entry) {
    if (entry.CreationTime() == 0)
        return false;
    const auto name = entry.ShortName();
    for (size_t i = 0; i < kFatShortNameSize; ++i) {
        if (name[i] < 0x20 || name[i] == '.')
            return false;
        const bool endsPart = i == 7 || i == kFatShortNameSize - 1;
        if (name[i] == ' ' && !endsPart && name[i + 1] != ' ')
            return false;
    }
    for (size_t i = entry.IsDeleted() ? 1 : 0; i < 10; ++i) {
        if (name[i] < 0x80)
            continue;
        if (name[i + 1] < 0x80)
            return false;
        ++i;  // the second byte of the pair
    }
    return true;
}

}  // namespace

bool IsFatDirectorySector(std::span<const uint8_t> sector) {
    if (sector.size() < kFatEntrySize)
        return true;
    const size_t count = sector.size() / kFatEntrySize;
    for (size_t index = 0; index < count; ++index) {
        const FatEntry entry(sector, index);
        if (entry.FirstByte() == 0) {
            if (index == 0)
                return false;
            if (AllZero(sector.subspan(index * kFatEntrySize)))
                return true;
        }
        if (!IsPlausibleFatEntry(sector, index) || RepeatsEvery16Bytes(entry))
            return false;
        if (entry.IsLongName()) {
            if (!LongNameSequenceFits(sector, index))
                return false;
        } else if (!entry.IsVolumeLabel() && !IsPlausibleShortEntry(entry)) {
            return false;
        }
    }
    return true;
}

}  // namespace torvane
