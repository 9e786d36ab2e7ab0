#include "disk/volume_probe.h"

#include "disk/partition_types.h"
#include "platform/text.h"

namespace torvane {

std::string FileSystemNameOf(const VolumeProbe& probe) {
    const std::string type = ToLowerAscii(probe.type);
    if (type == "ntfs")
        return "NTFS";
    // A FAT volume whose version is missing or unknown is shown as plain "FAT".
    if (type == "vfat" || type == "msdos")
        return ToUpperAscii(probe.version) == "FAT32" ? "FAT32" : "FAT";
    if (type == "exfat")
        return "exFAT";
    return probe.type;
}

uint8_t MbrPartitionTypeOf(std::string_view partEntryType) {
    // Only one or two hex digits pass, so the value is at most 255 and the final cast loses
    // nothing. "0x0f" gives 15; a GUID is too long.
    if (partEntryType.size() < 3 || partEntryType.size() > 4 || partEntryType[0] != '0' ||
        (partEntryType[1] != 'x' && partEntryType[1] != 'X')) {
        return 0;
    }
    unsigned value = 0;
    for (const char c : partEntryType.substr(2)) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return 0;
        value = value * 16 + digit;
    }
    return static_cast<uint8_t>(value);
}

bool IsExtendedPartitionType(uint8_t type) {
    return IsExtendedMbrType(type);
}

}  // namespace torvane
