// Sectors of file-system metadata: NTFS records and tables, FAT and NTFS boot sectors, FAT
// directory data. They end any carved file.
#include "disk/fat_directory_sector.h"
#include "signature/byte_match.h"
#include "signature/signature.h"

namespace torvane {

using namespace std::string_view_literals;

namespace {

bool IsBootSector(std::span<const uint8_t> sector) {
    if (sector[0] != 0xEB || sector[2] != 0x90)
        return false;
    for (const std::string_view oem :
         {"MSDOS5.0"sv, "MSWIN4.0"sv, "MSWIN4.1"sv, "NTFS    "sv, "EXFAT   "sv}) {
        if (HasBytes(sector, 3, oem))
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
