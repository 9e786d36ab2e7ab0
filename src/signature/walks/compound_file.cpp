// Compound files (doc, xls, ppt, msi and other OLE2 documents): the allocation table (FAT),
// found through the header's DIFAT array and the DIFAT chain, marks every sector the file uses;
// the file ends after the highest sector whose entry is not free.
#include <vector>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

using namespace std::string_view_literals;

namespace {

constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kMaxRegular = 0xFFFFFFFA;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kHeaderDifatOffset = 76;

}  // namespace

WalkResult WalkCompoundFile(FileWindow& file) {
    const auto header = file.At(0, 512);
    if (header.size() < 512 || !HasBytes(header, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv))
        return std::nullopt;
    const uint16_t shift = LoadLe16(header, 30);
    if (shift != 9 && shift != 12)
        return std::nullopt;
    const uint64_t sectorBytes = 1ULL << shift;
    const uint64_t entriesPerSector = sectorBytes / 4;
    // Sector n lies at (n + 1) * sectorBytes, after the header: no sector number may reach past
    // the limit.
    if (file.Limit() / sectorBytes == 0)
        return std::nullopt;
    const uint64_t maxSectors = file.Limit() / sectorBytes - 1;
    const uint32_t fatSectors = LoadLe32(header, 44);
    uint32_t difat = LoadLe32(header, 68);
    const uint32_t difatSectors = LoadLe32(header, 72);
    if (fatSectors == 0 || fatSectors > maxSectors || difatSectors > maxSectors)
        return std::nullopt;

    std::vector<uint32_t> fat;
    fat.reserve(fatSectors);
    for (size_t i = 0; i < kHeaderDifatEntries && fat.size() < fatSectors; ++i)
        fat.push_back(LoadLe32(header, kHeaderDifatOffset + 4 * i));
    // At most `difatSectors` DIFAT sectors, each holding entriesPerSector - 1 FAT sector numbers
    // and the number of the next DIFAT sector.
    for (uint32_t walked = 0; walked < difatSectors && fat.size() < fatSectors; ++walked) {
        if (difat > kMaxRegular || difat >= maxSectors)
            return std::nullopt;
        const auto sector = file.At((uint64_t{difat} + 1) * sectorBytes, sectorBytes);
        if (sector.size() < sectorBytes)
            return std::nullopt;
        for (uint64_t i = 0; i + 1 < entriesPerSector && fat.size() < fatSectors; ++i)
            fat.push_back(LoadLe32(sector, static_cast<size_t>(4 * i)));
        difat = LoadLe32(sector, static_cast<size_t>(sectorBytes - 4));
    }
    if (fat.size() < fatSectors)
        return std::nullopt;

    // The last FAT sector with a used entry holds the highest sector the file uses.
    for (size_t index = fat.size(); index-- > 0;) {
        const uint32_t number = fat[index];
        if (number > kMaxRegular || number >= maxSectors)
            return std::nullopt;
        const auto sector = file.At((uint64_t{number} + 1) * sectorBytes, sectorBytes);
        if (sector.size() < sectorBytes)
            return std::nullopt;
        for (uint64_t entry = entriesPerSector; entry-- > 0;) {
            if (LoadLe32(sector, static_cast<size_t>(4 * entry)) == kFree)
                continue;
            const uint64_t highest = index * entriesPerSector + entry;
            if (highest >= maxSectors)
                return std::nullopt;
            return (highest + 2) * sectorBytes;
        }
    }
    return std::nullopt;
}

}  // namespace torvane::walks
