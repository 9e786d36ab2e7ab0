// torvane-cli: the command-line front end.
//
//   torvane-cli info SOURCE   prints the sector count of an image file or block device and the
//                             kind of file system its first sector announces.
#include <getopt.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "disk/sector_source.h"
#include "platform/binary.h"

namespace {

using namespace torvane;

void PrintUsage(FILE* out) {
    std::fputs(
        "Usage: torvane-cli info SOURCE\n"
        "\n"
        "Reads a disk image file or a block device (never writes to it) and prints its size in\n"
        "sectors and the file system named by its first sector.\n"
        "\n"
        "Options:\n"
        "  -h, --help   show this help and exit\n",
        out);
}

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

int RunInfo(const char* path) {
    SectorSource source;
    if (ErrorCode rc = OpenBlockDevice(path, &source); rc != err::kSuccess) {
        std::fprintf(stderr, "torvane-cli: cannot open %s: %s\n", path, ErrorText(rc).c_str());
        return 1;
    }
    std::printf("source: %s\n", path);
    std::printf("sectors: %llu\n", static_cast<unsigned long long>(source.sectorCount));
    std::printf("sector size: %u\n", source.sectorSize);
    if (source.sectorCount == 0) {
        std::printf("file system: none (empty source)\n");
        return 0;
    }
    std::vector<uint8_t> sector(source.sectorSize);
    uint64_t read = 0;
    if (ErrorCode rc = ReadSectors(1, source, sector, 0, source.sectorSize, &read);
        rc != err::kSuccess) {
        std::fprintf(stderr, "torvane-cli: cannot read the first sector of %s: %s\n", path,
                     ErrorText(rc).c_str());
        return 1;
    }
    std::printf("file system: %.*s\n", static_cast<int>(BootSectorKind(sector).size()),
                BootSectorKind(sector).data());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                      {nullptr, 0, nullptr, 0}};
    int opt;
    while ((opt = getopt_long(argc, argv, "+h", kOptions, nullptr)) != -1) {
        if (opt == 'h') {
            PrintUsage(stdout);
            return 0;
        }
        PrintUsage(stderr);
        return 1;
    }
    const std::vector<std::string_view> args(argv + optind, argv + argc);
    if (args.size() == 2 && args[0] == "info")
        return RunInfo(argv[optind + 1]);
    if (args.empty()) {
        PrintUsage(stderr);
        return 1;
    }
    std::fprintf(stderr, "torvane-cli: unknown command or arguments; see torvane-cli --help\n");
    return 1;
}
