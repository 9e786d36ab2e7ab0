#include "preview/compound_file_reader.h"

#include <algorithm>

#include "platform/binary.h"

namespace torvane::preview {

namespace {

constexpr uint32_t kMaxRegular = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kDirectoryEntryBytes = 128;
constexpr uint8_t kStreamEntry = 2;
constexpr uint8_t kRootEntry = 5;
// Directories bigger than this are not documents a preview needs to open.
constexpr size_t kMaxDirectoryBytes = 4 * 1024 * 1024;
constexpr size_t kMaxMiniStreamBytes = 64 * 1024 * 1024;

char16_t FoldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

}  // namespace

std::span<const uint8_t> CompoundFileReader::Sector(uint32_t number) const {
    const uint64_t offset = (uint64_t{number} + 1) * sectorBytes_;
    if (number > kMaxRegular || !Fits(file_, offset, sectorBytes_))
        return {};
    return file_.subspan(offset, sectorBytes_);
}

void CompoundFileReader::ReadChain(uint32_t start, uint64_t size, size_t cap, bool mini,
                                   std::vector<uint8_t>* data) const {
    const std::vector<uint32_t>& table = mini ? miniFat_ : fat_;
    const size_t unit = mini ? 64 : sectorBytes_;
    const uint64_t want = std::min<uint64_t>(size, cap);
    uint32_t sector = start;
    // A chain visits each sector at most once: one step per table entry at most.
    for (size_t steps = 0; steps < table.size() && data->size() < want; ++steps) {
        if (sector >= table.size())
            return;
        std::span<const uint8_t> bytes;
        if (mini) {
            const uint64_t offset = uint64_t{sector} * unit;
            if (!Fits(miniStream_, offset, unit))
                return;
            bytes = std::span<const uint8_t>(miniStream_).subspan(offset, unit);
        } else {
            bytes = Sector(sector);
            if (bytes.empty())
                return;
        }
        const size_t take = static_cast<size_t>(std::min<uint64_t>(unit, want - data->size()));
        data->insert(data->end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(take));
        sector = table[sector];
        if (sector == kEndOfChain)
            return;
    }
}

ErrorCode CompoundFileReader::Open(std::span<const uint8_t> file) {
    static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (file.size() < 512 || !std::equal(kSignature, kSignature + 8, file.begin()))
        return err::kInvalidParameter;
    file_ = file;
    const uint16_t shift = LoadLe16(file, 30);
    if (shift != 9 && shift != 12)
        return err::kInvalidParameter;
    sectorBytes_ = 1U << shift;
    const uint64_t sectorsPresent = file.size() / sectorBytes_;
    const uint32_t fatSectors = LoadLe32(file, 44);
    const uint32_t directoryStart = LoadLe32(file, 48);
    miniCutoff_ = LoadLe32(file, 56);
    const uint32_t miniFatStart = LoadLe32(file, 60);
    const uint32_t miniFatSectors = LoadLe32(file, 64);
    uint32_t difat = LoadLe32(file, 68);
    const uint32_t difatSectors = LoadLe32(file, 72);
    if (fatSectors == 0 || fatSectors > sectorsPresent || difatSectors > sectorsPresent)
        return err::kInvalidParameter;

    // The sectors of the allocation table: 109 in the header, the rest in the DIFAT chain.
    std::vector<uint32_t> fatSectorNumbers;
    for (size_t i = 0; i < kHeaderDifatEntries && fatSectorNumbers.size() < fatSectors; ++i)
        fatSectorNumbers.push_back(LoadLe32(file, 76 + 4 * i));
    const size_t perDifat = sectorBytes_ / 4 - 1;
    for (uint32_t walked = 0; walked < difatSectors && fatSectorNumbers.size() < fatSectors;
         ++walked) {
        const auto sector = Sector(difat);
        if (sector.empty())
            break;
        for (size_t i = 0; i < perDifat && fatSectorNumbers.size() < fatSectors; ++i)
            fatSectorNumbers.push_back(LoadLe32(sector, 4 * i));
        difat = LoadLe32(sector, sectorBytes_ - 4);
    }
    for (const uint32_t number : fatSectorNumbers) {
        const auto sector = Sector(number);
        if (sector.empty())
            break;  // a table cut off by the end of the file: chains into it end there
        for (size_t i = 0; i < sectorBytes_ / 4; ++i)
            fat_.push_back(LoadLe32(sector, 4 * i));
    }
    if (fat_.empty())
        return err::kInvalidParameter;

    std::vector<uint8_t> directory;
    ReadChain(directoryStart, kMaxDirectoryBytes, kMaxDirectoryBytes, false, &directory);
    for (size_t offset = 0; offset + kDirectoryEntryBytes <= directory.size();
         offset += kDirectoryEntryBytes) {
        const std::span<const uint8_t> raw(directory.data() + offset, kDirectoryEntryBytes);
        DirectoryEntry entry;
        const size_t nameBytes = std::min<size_t>(LoadLe16(raw, 64), 64);
        for (size_t i = 0; i + 1 < nameBytes; i += 2) {
            const char16_t c = LoadLe16(raw, i);
            if (c == 0)
                break;
            entry.name.push_back(c);
        }
        entry.type = LoadU8(raw, 66);
        entry.start = LoadLe32(raw, 116);
        entry.size = sectorBytes_ == 512 ? LoadLe32(raw, 120) : LoadLe64(raw, 120);
        entries_.push_back(std::move(entry));
    }
    if (entries_.empty() || entries_[0].type != kRootEntry)
        return err::kInvalidParameter;

    // The small streams live in the root entry's stream, cut into 64-byte units.
    std::vector<uint8_t> miniFatBytes;
    ReadChain(miniFatStart, uint64_t{miniFatSectors} * sectorBytes_, kMaxMiniStreamBytes / 16,
              false, &miniFatBytes);
    for (size_t i = 0; i + 4 <= miniFatBytes.size(); i += 4)
        miniFat_.push_back(LoadLe32(miniFatBytes, i));
    ReadChain(entries_[0].start, entries_[0].size, kMaxMiniStreamBytes, false, &miniStream_);
    return err::kSuccess;
}

ErrorCode CompoundFileReader::ReadStream(std::u16string_view name, size_t cap,
                                         std::vector<uint8_t>* data) const {
    for (const DirectoryEntry& entry : entries_) {
        if (entry.type != kStreamEntry || !SameName(entry.name, name))
            continue;
        data->clear();
        ReadChain(entry.start, entry.size, cap, entry.size < miniCutoff_, data);
        return err::kSuccess;
    }
    return err::kFileNotFound;
}

}  // namespace torvane::preview
