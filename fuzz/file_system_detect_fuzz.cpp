// Any bytes, of any length, as the start of a volume: every detection test stays inside the span,
// and the classification agrees with the single tests it is made of.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "disk/file_system_detect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace torvane;
    const std::span<const uint8_t> bytes(data, size);
    const std::span<const uint8_t> boot = bytes.first(std::min(size, kBootSectorBytes));
    const std::span<const uint8_t> superblock = size > kExtSuperblockOffset
                                                    ? bytes.subspan(kExtSuperblockOffset)
                                                    : std::span<const uint8_t>();

    const bool ntfs = IsNtfsBootSector(boot);
    const bool fat = IsFatBootSector(boot);
    const bool fat1216 = IsFat1216Bpb(boot);
    const bool fat32 = IsFat32Bpb(boot);
    const bool encrypted = IsEncryptedVolume(boot);
    const bool ext = IsExtSuperblock(superblock);
    // The whole input as a sector and as a superblock, whatever its length.
    IsNtfsBootSector(bytes);
    IsFatBootSector(bytes);
    IsEncryptedVolume(bytes);
    IsExtSuperblock(bytes);

    if (fat && (encrypted || !(fat1216 || fat32)))
        std::abort();
    if (size < kBootSectorBytes && (ntfs || fat || fat1216 || fat32 || encrypted))
        std::abort();
    FileSystemKind expected = FileSystemKind::kOther;
    if (ntfs)
        expected = FileSystemKind::kNtfs;
    else if (fat)
        expected = FileSystemKind::kFat;
    else if (ext)
        expected = FileSystemKind::kExt;
    const FileSystemKind kind = ClassifyFileSystem(bytes);
    if (kind != expected || FileSystemKindName(kind) == nullptr)
        std::abort();
    return 0;
}
