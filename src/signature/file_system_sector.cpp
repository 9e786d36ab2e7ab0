// Sectors of file-system metadata: NTFS records and tables, FAT and NTFS boot sectors, FAT
// directory data. They end any carved file.
#include "disk/boot_sector.h"
#include "disk/fat_directory_sector.h"
#include "signature/byte_match.h"
#include "signature/signature.h"

namespace torvane {

using namespace std::string_view_literals;

namespace {

// A short jump over the parameter block (EB xx 90) and the OEM name of a known formatter.
bool IsBootSector(std::span<const uint8_t> sector) {
    if (sector[boot_sector::kJump] != 0xEB || sector[boot_sector::kJump + 2] != 0x90)
        return false;
    for (const std::string_view oem :
         {"MSDOS5.0"sv, "MSWIN4.0"sv, "MSWIN4.1"sv, boot_sector::kNtfsOemName, "EXFAT   "sv}) {
        if (HasBytes(sector, boot_sector::kOemName, oem))
            return true;
    }
    return false;
}

}  // namespace

bool IsFileSystemSector(std::span<const uint8_t> sector) {
    if (sector.size() < 32)
        return false;
    if (HasBytes(sector, 0, "FILE"sv) || HasBytes(sector, 0, "INDX"sv))
        return true;
    if (HasBytes(sector, 0, "RSTR"sv) && FindBytes(sector, "N\0T\0F\0S\0"sv) != kNotFound)
        return true;
    if (HasBytes(sector, 0, "$\0S\0T\0A\0"sv))
        return true;
    return IsBootSector(sector) || IsFatDirectorySector(sector);
}

}  // namespace torvane
