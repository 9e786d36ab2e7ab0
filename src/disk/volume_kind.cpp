#include "disk/volume_kind.h"

#include <algorithm>
#include <string_view>

#include "disk/file_system_detect.h"
#include "disk/source_bytes.h"
#include "platform/binary.h"

namespace torvane {
namespace {

bool HasText(std::span<const uint8_t> bytes, size_t offset, std::string_view text) {
    return Fits(bytes, offset, text.size()) &&
           std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// A fixed-size text field without its padding of spaces and NULs.
std::string TrimmedField(std::span<const uint8_t> bytes, size_t offset, size_t length) {
    if (!Fits(bytes, offset, length))
        return {};
    std::string text(reinterpret_cast<const char*>(bytes.data()) + offset, length);
    text.resize(std::min(text.size(), text.find('\0')));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// FAT12 or FAT16 by the cluster count, FAT32 by its own boot-sector layout.
std::string FatName(std::span<const uint8_t> boot, std::string* label) {
    if (IsFat32Bpb(boot) && LoadLe16(boot, 0x16) == 0) {
        *label = TrimmedField(boot, 0x47, 11);
        return "FAT32";
    }
    *label = TrimmedField(boot, 0x2B, 11);
    const uint32_t bytesPerSector = LoadLe16(boot, 0x0B);
    const uint32_t perCluster = LoadU8(boot, 0x0D);
    const uint32_t total = LoadLe16(boot, 0x13) != 0 ? LoadLe16(boot, 0x13) : LoadLe32(boot, 0x20);
    const uint32_t rootSectors = LoadLe16(boot, 0x11) * 32u / bytesPerSector;
    const uint32_t fats = LoadU8(boot, 0x10) * uint32_t{LoadLe16(boot, 0x16)};
    const uint32_t used = LoadLe16(boot, 0x0E) + rootSectors + fats;
    const uint32_t clusters = total > used ? (total - used) / perCluster : 0;
    return clusters < 4085 ? "FAT12" : "FAT16";
}

std::string ExtName(std::span<const uint8_t> superblock) {
    constexpr uint32_t kHasJournal = 0x4;
    constexpr uint32_t kExt4Incompat = 0x40 | 0x80 | 0x200;  // extents, 64bit, flex_bg
    if ((LoadLe32(superblock, 0x60) & kExt4Incompat) != 0)
        return "ext4";
    return (LoadLe32(superblock, 0x5C) & kHasJournal) != 0 ? "ext3" : "ext2";
}

}  // namespace

std::string VolumeKind::Text() const {
    if (matches.empty())
        return "unknown";
    if (known())
        return matches.front();
    std::string text = "ambiguous (";
    for (size_t i = 0; i < matches.size(); ++i)
        text += (i == 0 ? "" : ", ") + matches[i];
    return text + ")";
}

VolumeKind NameVolume(std::span<const uint8_t> start) {
    VolumeKind kind;
    const std::span<const uint8_t> boot = start.first(std::min(start.size(), kBootSectorBytes));
    const std::span<const uint8_t> superblock = start.size() > kExtSuperblockOffset
                                                    ? start.subspan(kExtSuperblockOffset)
                                                    : std::span<const uint8_t>();
    std::string label;
    if (IsEncryptedVolume(boot))
        kind.matches.push_back("BitLocker");
    if (IsNtfsBootSector(boot))
        kind.matches.push_back("NTFS");
    if (IsFatBootSector(boot)) {
        kind.matches.push_back(FatName(boot, &label));
        kind.label = label;
    }
    if (HasText(boot, 3, "EXFAT   ") && LoadLe16(boot, 0x1FE) == 0xAA55)
        kind.matches.push_back("exFAT");
    if (IsExtSuperblock(superblock)) {
        kind.matches.push_back(ExtName(superblock));
        kind.label = TrimmedField(superblock, 0x78, 16);
    }
    if (HasText(start, 0x10040, "_BHRfS_M")) {
        kind.matches.push_back("Btrfs");
        kind.label = TrimmedField(start, 0x1012B, 256);
    }
    if (HasText(start, 0, "XFSB")) {
        kind.matches.push_back("XFS");
        kind.label = TrimmedField(start, 0x6C, 12);
    }
    if (HasText(start, 0, "LUKS\xBA\xBE"))
        kind.matches.push_back("LUKS");
    if (HasText(start, 4096 - 10, "SWAPSPACE2") || HasText(start, 4096 - 10, "SWAP-SPACE"))
        kind.matches.push_back("swap");
    if (HasText(start, 1024, "H+") || HasText(start, 1024, "HX"))
        kind.matches.push_back("HFS+");
    if (kind.ambiguous())
        kind.label.clear();
    return kind;
}

ErrorCode ReadVolumeKind(SectorSource& source, uint64_t offset, uint64_t length, VolumeKind* out) {
    *out = VolumeKind{};
    const uint64_t total = SourceBytes(source);
    if (offset >= total)
        return err::kInvalidParameter;
    const uint64_t wanted = std::min<uint64_t>({kVolumeKindBytes, length, total - offset});
    // Whole sectors of the source only, so that a short last sector is not asked for.
    const uint64_t size = source.sectorSize != 0 ? source.sectorSize : kImageSectorSize;
    std::vector<uint8_t> bytes(static_cast<size_t>(wanted));
    ErrorCode read = ReadSourceBytes(source, offset, bytes);
    if (read != err::kSuccess && wanted > size) {
        // Perhaps only the tail is unreadable: the boot sector alone names most file systems.
        bytes.resize(static_cast<size_t>(size));
        read = ReadSourceBytes(source, offset, bytes);
    }
    if (read != err::kSuccess)
        return read;
    *out = NameVolume(bytes);
    return err::kSuccess;
}

}  // namespace torvane
