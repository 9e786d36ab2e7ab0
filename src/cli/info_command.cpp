// torvane-cli info: the size of a source and the file system its first sector names.
#include <array>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/outcome.h"
#include "cli/source_text.h"
#include "disk/sector_source.h"
#include "disk/source_device.h"
#include "disk/whole_disks.h"
#include "platform/binary.h"

namespace torvane::cli {
namespace {

// The file system a boot sector names by its OEM or type fields. A first guess only: the
// volume's structures are checked by the engines themselves.
std::string_view BootSectorKind(std::span<const uint8_t> sector) {
    auto text = [&](size_t offset, size_t length) {
        return std::string_view(reinterpret_cast<const char*>(sector.data()) + offset, length);
    };
    if (LoadLe16(sector, 510) != 0xAA55)
        return "unknown";
    if (text(3, 8) == "NTFS    ")
        return "NTFS";
    if (text(82, 8) == "FAT32   ")
        return "FAT32";
    if (text(54, 8) == "FAT16   ")
        return "FAT16";
    if (text(54, 8) == "FAT12   ")
        return "FAT12";
    if (text(54, 5) == "FAT  ")
        return "FAT";
    return "unknown (boot signature present)";
}

}  // namespace

int RunInfo(const CommandLine& line) {
    const char* path = line.source.c_str();
    // A folder or a character device would open and then fail with a vague error.
    SourceDevice resolved;
    const SourceProblem problem = ResolveSource(path, &resolved);
    const bool diskSpec = IsDiskSourceSpec(line.source);
    if (problem == SourceProblem::kWrongFileType || (diskSpec && problem != SourceProblem::kNone)) {
        PrintError(SourceProblemMessage(line.source, problem));
        return 1;
    }
    // "disk:" sources are a range of their disk's node.
    const std::string device = diskSpec ? DeviceNodeOf("/", resolved.diskName).string() : path;
    SectorSource source;
    if (ErrorCode rc = OpenBlockDevice(device, &source); rc != err::kSuccess) {
        PrintError("cannot open " + device + ": " + ErrorText(rc));
        return 1;
    }
    const uint64_t first = diskSpec ? resolved.startSector : 0;
    const uint64_t sectors = diskSpec ? resolved.sectorCount : source.sectorCount;
    // An image of a few bytes holds no whole sector: there is nothing to read as one.
    std::error_code error;
    const uintmax_t bytes = sectors == 0 && !diskSpec ? std::filesystem::file_size(path, error) : 0;
    if (!error && bytes > 0) {
        PrintError(line.source + " is shorter than one sector (" + std::to_string(bytes) +
                   " bytes)");
        return 1;
    }
    if (diskSpec)
        std::printf("source: %s (%s)\n", path, SourceRangeText(resolved).c_str());
    else
        std::printf("source: %s\n", path);
    std::printf("sectors: %llu\n", static_cast<unsigned long long>(sectors));
    std::printf("sector size: %u\n", source.sectorSize);
    if (sectors == 0) {
        std::printf("file system: none (empty source)\n");
        return 0;
    }
    std::vector<uint8_t> sector(source.sectorSize);
    uint64_t read = 0;
    if (ErrorCode rc = ReadSectors(1, source, sector, first, source.sectorSize, &read);
        rc != err::kSuccess) {
        PrintError("cannot read the first sector of " + line.source + ": " + ErrorText(rc));
        return 1;
    }
    const std::string_view kind = BootSectorKind(sector);
    std::printf("file system: %.*s\n", static_cast<int>(kind.size()), kind.data());
    return 0;
}

}  // namespace torvane::cli
