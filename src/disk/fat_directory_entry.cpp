#include "disk/fat_directory_entry.h"

#include "disk/fat_time.h"
#include "platform/time.h"

namespace torvane {
namespace {

// Highest sequence number accepted in a live long-name entry.
constexpr uint8_t kMaxLongNameSequence = 0x12;

bool IsInPlausibleTimeRange(FileTime time) {
    static const FileTime earliest = UnixTimeToFileTime(631'152'000);  // 1990-01-01 00:00:00
    static const FileTime latest = UnixTimeToFileTime(2'524'608'000);  // 2050-01-01 00:00:00
    return time >= earliest && time <= latest;
}

// A time that is no real date (0) lies outside the range as well.
bool HasPlausibleTimes(const FatEntry& entry) {
    return IsInPlausibleTimeRange(entry.CreationFileTime()) &&
           IsInPlausibleTimeRange(entry.AccessFileTime()) &&
           IsInPlausibleTimeRange(entry.ModificationFileTime());
}

FileTime FileTimeOrZero(uint16_t date, uint16_t time, uint8_t tenMilliseconds) {
    FileTime value = 0;
    return FatDateTimeToFileTime(date, time, tenMilliseconds, &value) ? value : 0;
}

bool IsForbiddenShortNameByte(uint8_t byte) {
    if (byte < 0x20 || (byte >= 'a' && byte <= 'z'))
        return true;
    switch (byte) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case '.': return true;
        default: return false;
    }
}

bool HasForbiddenShortNameByte(const FatEntry& entry) {
    for (uint8_t byte : entry.ShortName()) {
        if (IsForbiddenShortNameByte(byte))
            return true;
    }
    return false;
}

// The checks that close the test, for every entry that got this far.
bool PassesKindRules(const FatEntry& entry) {
    const uint8_t attributes = entry.Attributes();
    if (entry.IsDirectory() && !entry.IsDeleted() && entry.Size() != 0)
        return false;
    if (entry.IsLongName() && entry.ClusterLow() != 0)
        return false;
    if (attributes > 0x3F)
        return false;
    if (attributes == kFatAttrVolumeLabel || attributes == kFatAttrLongName)
        return true;
    return (attributes & (kFatAttrDirectory | kFatAttrArchive)) != 0;
}

}  // namespace

FileTime FatEntry::CreationFileTime() const {
    return FileTimeOrZero(CreationDate(), CreationTime(), CreationTenMs());
}

FileTime FatEntry::AccessFileTime() const {
    return FileTimeOrZero(AccessDate(), 0, 0);
}

FileTime FatEntry::ModificationFileTime() const {
    return FileTimeOrZero(ModificationDate(), ModificationTime(), 0);
}

bool IsFatDotPair(std::span<const uint8_t> entries, size_t index) {
    const FatEntry dot(entries, index);
    const FatEntry dotDot(entries, index + 1);
    return dot.Exists() && dotDot.Exists() && dot.FirstByte() == '.' && dot.IsDirectory() &&
           dotDot.IsDirectory() && dot.Size() == 0 && dotDot.Size() == 0 && dotDot.Byte(0) == '.' &&
           dotDot.Byte(1) == '.';
}

bool IsPlausibleFatEntry(std::span<const uint8_t> entries, size_t index) {
    const FatEntry entry(entries, index);
    if (!entry.Exists())
        return false;
    if (IsFatDotPair(entries, index))
        return true;

    const uint8_t attributes = entry.Attributes();
    if (!entry.IsDirectory() && entry.Size() == 0 &&
        (entry.ClusterHigh() != 0 || entry.ClusterLow() != 0))
        return false;
    if (entry.IsVolumeLabel()) {
        if (entry.Size() != 0 || entry.ClusterHigh() != 0 || entry.ClusterLow() != 0)
            return false;
    } else if (!entry.IsLongName() && (attributes & kFatAttrVolumeLabel) != 0) {
        return false;
    }
    if (entry.IsDirectory() && (attributes & kFatAttrReadOnly) != 0)
        return false;
    if ((attributes & 0xC0) != 0)
        return false;

    if (entry.IsLongName()) {
        if (!entry.IsDeleted() && entry.LongNameSequence() > kMaxLongNameSequence)
            return false;
        return PassesKindRules(entry);
    }
    if (!entry.IsDeleted() && !entry.IsDirectory() && !HasPlausibleTimes(entry))
        return false;
    if (!entry.IsVolumeLabel() && HasForbiddenShortNameByte(entry))
        return false;
    return PassesKindRules(entry);
}

uint8_t FatLongNameChecksum(std::span<const uint8_t> shortName) {
    uint8_t sum = 0;
    for (size_t i = 0; i < kFatShortNameSize && i < shortName.size(); ++i) {
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortName[i]);
    }
    return sum;
}

}  // namespace torvane
