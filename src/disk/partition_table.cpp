#include "disk/partition_table.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "disk/crc32.h"
#include "disk/partition_types.h"
#include "disk/source_bytes.h"
#include "platform/binary.h"
#include "platform/text.h"

namespace torvane {
namespace {

constexpr size_t kMbrBytes = 512;
constexpr size_t kMbrEntries = 0x1BE;
constexpr size_t kMbrEntryBytes = 16;
constexpr size_t kMbrSlots = 4;
constexpr int kFirstLogicalNumber = 5;
// A chain longer than this is hostile or broken; Linux itself stops far earlier.
constexpr int kMaxLogicalPartitions = 256;

constexpr uint32_t kGptMinHeaderBytes = 92;
constexpr uint32_t kGptMinEntryBytes = 128;
constexpr uint32_t kGptMaxEntryBytes = 4096;
// The usual array holds 128 entries of 128 bytes; anything past 4 MiB is not a real table.
constexpr uint64_t kGptMaxArrayBytes = 4u << 20;
constexpr size_t kGptNameOffset = 56;
constexpr size_t kGptNameBytes = 72;
constexpr uint32_t kLargeSectorSize = 4096;

struct MbrSlot {
    uint8_t bootFlag;
    uint8_t type;
    uint32_t start;
    uint32_t count;
};

MbrSlot LoadSlot(std::span<const uint8_t> sector, size_t index) {
    const size_t at = kMbrEntries + index * kMbrEntryBytes;
    return {LoadU8(sector, at), LoadU8(sector, at + 4), LoadLe32(sector, at + 8),
            LoadLe32(sector, at + 12)};
}

bool HasBootSignature(std::span<const uint8_t> sector) {
    return LoadLe16(sector, 0x1FE) == 0xAA55;
}

// A boot record whose four slots look like partition entries: boot flags 0 or 0x80 and at least
// one slot in use.
bool LooksLikeMbr(std::span<const uint8_t> sector) {
    if (!HasBootSignature(sector))
        return false;
    bool used = false;
    for (size_t i = 0; i < kMbrSlots; ++i) {
        const MbrSlot slot = LoadSlot(sector, i);
        if (slot.bootFlag != 0 && slot.bootFlag != 0x80)
            return false;
        used = used || (slot.type != 0 && slot.count != 0);
    }
    return used;
}

bool HasProtectiveSlot(std::span<const uint8_t> sector) {
    for (size_t i = 0; i < kMbrSlots; ++i) {
        if (LoadSlot(sector, i).type == kGptProtectiveType)
            return true;
    }
    return false;
}

// Reads sectors of the table's size; false when the range is not on the disk or unreadable.
class TableReader {
  public:
    TableReader(SectorSource& source, uint32_t sectorSize)
        : source_(source),
          sectorSize_(sectorSize),
          diskSectors_(SourceBytes(source) / sectorSize) {}

    uint32_t sectorSize() const { return sectorSize_; }
    uint64_t diskSectors() const { return diskSectors_; }

    bool Read(uint64_t lba, uint64_t count, std::vector<uint8_t>* out) {
        if (lba >= diskSectors_ || count > diskSectors_ - lba)
            return false;
        out->assign(static_cast<size_t>(count * sectorSize_), 0);
        return ReadSourceBytes(source_, lba * sectorSize_, *out) == err::kSuccess;
    }

  private:
    SectorSource& source_;
    uint32_t sectorSize_;
    uint64_t diskSectors_;
};

void MarkPastEnd(PartitionEntry* entry, uint64_t diskSectors, PartitionTable* table) {
    if (entry->startSector < diskSectors && entry->sectorCount <= diskSectors - entry->startSector)
        return;
    entry->pastEnd = true;
    table->problems.push_back("partition " + std::to_string(entry->number) +
                              " reaches past the end of the disk (" + std::to_string(diskSectors) +
                              " sectors)");
}

PartitionEntry MbrEntry(int number, const MbrSlot& slot, uint64_t start) {
    PartitionEntry entry;
    entry.number = number;
    entry.startSector = start;
    entry.sectorCount = slot.count;
    entry.mbrType = slot.type;
    entry.typeName = std::string(MbrTypeName(slot.type));
    entry.container = IsExtendedMbrType(slot.type);
    return entry;
}

// Follows the chain of extended boot records of the container at `extStart`. Data entries are
// relative to their own record, links to the next record relative to the container.
void ReadLogicalChain(TableReader& reader, uint64_t extStart, int* nextNumber,
                      PartitionTable* table) {
    std::set<uint64_t> visited;
    uint64_t record = extStart;
    std::vector<uint8_t> sector;
    for (int step = 0;; ++step) {
        if (step == kMaxLogicalPartitions) {
            table->problems.push_back("more than " + std::to_string(kMaxLogicalPartitions) +
                                      " logical partitions; the rest are not read");
            return;
        }
        if (!visited.insert(record).second) {
            table->problems.push_back("the chain of logical partitions loops back to sector " +
                                      std::to_string(record));
            return;
        }
        if (!reader.Read(record, 1, &sector)) {
            table->problems.push_back("the extended boot record at sector " +
                                      std::to_string(record) + " cannot be read");
            return;
        }
        if (!HasBootSignature(sector)) {
            table->problems.push_back("the extended boot record at sector " +
                                      std::to_string(record) + " has no boot signature");
            return;
        }
        std::optional<uint64_t> next;
        for (size_t i = 0; i < kMbrSlots; ++i) {
            const MbrSlot slot = LoadSlot(sector, i);
            if (slot.type == 0 || slot.count == 0)
                continue;
            if (IsExtendedMbrType(slot.type)) {
                if (!next)
                    next = extStart + slot.start;
                continue;
            }
            PartitionEntry entry = MbrEntry((*nextNumber)++, slot, record + slot.start);
            entry.logical = true;
            MarkPastEnd(&entry, reader.diskSectors(), table);
            table->partitions.push_back(std::move(entry));
        }
        if (!next)
            return;
        record = *next;
    }
}

void ReadMbr(TableReader& reader, std::span<const uint8_t> sector, PartitionTable* table) {
    table->scheme = PartitionScheme::kMbr;
    std::vector<uint64_t> containers;
    for (size_t i = 0; i < kMbrSlots; ++i) {
        const MbrSlot slot = LoadSlot(sector, i);
        if (slot.type == 0 || slot.count == 0)
            continue;
        PartitionEntry entry = MbrEntry(static_cast<int>(i + 1), slot, slot.start);
        MarkPastEnd(&entry, reader.diskSectors(), table);
        if (entry.container)
            containers.push_back(entry.startSector);
        table->partitions.push_back(std::move(entry));
    }
    int nextNumber = kFirstLogicalNumber;
    for (const uint64_t start : containers)
        ReadLogicalChain(reader, start, &nextNumber, table);
}

struct GptHeader {
    uint64_t entryLba = 0;
    uint32_t entryCount = 0;
    uint32_t entryBytes = 0;
    uint64_t alternateLba = 0;
    std::string diskGuid;
    std::vector<uint8_t> entries;
};

// The header at `lba` with its entry array, both matching their CRCs. `headerValid` tells a
// header that was fine by itself (whose entries may not be); *out then holds its fields.
bool ReadGptHeader(TableReader& reader, uint64_t lba, GptHeader* out, bool* headerValid) {
    *headerValid = false;
    std::vector<uint8_t> sector;
    if (!reader.Read(lba, 1, &sector))
        return false;
    const std::span<const uint8_t> bytes(sector);
    if (!std::equal(bytes.begin(), bytes.begin() + 8, "EFI PART"))
        return false;
    const uint32_t headerBytes = LoadLe32(bytes, 12);
    if (headerBytes < kGptMinHeaderBytes || headerBytes > sector.size())
        return false;
    std::vector<uint8_t> header(sector.begin(), sector.begin() + headerBytes);
    StoreLe32(header, 16, 0);
    if (Crc32(header) != LoadLe32(bytes, 16) || LoadLe64(bytes, 24) != lba)
        return false;
    GptHeader& result = *out;
    result = GptHeader{};
    result.alternateLba = LoadLe64(bytes, 32);
    result.diskGuid = GuidText(LoadGuid(bytes, 56));
    result.entryLba = LoadLe64(bytes, 72);
    result.entryCount = LoadLe32(bytes, 80);
    result.entryBytes = LoadLe32(bytes, 84);
    const uint64_t arrayBytes = uint64_t{result.entryCount} * result.entryBytes;
    if (result.entryBytes < kGptMinEntryBytes || result.entryBytes > kGptMaxEntryBytes ||
        result.entryBytes % 8 != 0 || arrayBytes > kGptMaxArrayBytes)
        return false;
    *headerValid = true;
    const uint64_t arraySectors = (arrayBytes + reader.sectorSize() - 1) / reader.sectorSize();
    if (!reader.Read(result.entryLba, arraySectors, &result.entries))
        return false;
    result.entries.resize(static_cast<size_t>(arrayBytes));
    return Crc32(result.entries) == LoadLe32(bytes, 88);
}

std::string GptName(std::span<const uint8_t> entry) {
    std::u16string name;
    for (size_t i = 0; i + 1 < kGptNameBytes; i += 2) {
        const char16_t unit = LoadLe16(entry, kGptNameOffset + i);
        if (unit == 0)
            break;
        name.push_back(unit);
    }
    return Utf16ToUtf8(name);
}

void ReadGptEntries(const GptHeader& header, uint64_t diskSectors, PartitionTable* table) {
    table->scheme = PartitionScheme::kGpt;
    table->diskGuid = header.diskGuid;
    const std::span<const uint8_t> array(header.entries);
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        const std::span<const uint8_t> entry =
            array.subspan(size_t{i} * header.entryBytes, header.entryBytes);
        const Guid type = LoadGuid(entry, 0);
        if (IsZeroGuid(type))
            continue;
        const uint64_t first = LoadLe64(entry, 32);
        const uint64_t last = LoadLe64(entry, 40);
        const int number = static_cast<int>(i + 1);
        if (first > last) {
            table->problems.push_back("GPT entry " + std::to_string(number) +
                                      " ends before it starts; it is left out");
            continue;
        }
        PartitionEntry result;
        result.number = number;
        result.startSector = first;
        // first..last is inclusive; the one span that cannot be counted stays past any end.
        const uint64_t span = last - first;
        result.sectorCount = span == UINT64_MAX ? span : span + 1;
        result.typeGuid = GuidText(type);
        result.typeName = std::string(GptTypeName(result.typeGuid));
        result.name = GptName(entry);
        MarkPastEnd(&result, diskSectors, table);
        table->partitions.push_back(std::move(result));
    }
}

// A GPT in sectors of `reader`'s size: the primary header, else the backup at the disk's last
// sector (or where the primary says it is). False when neither is whole.
bool ReadGpt(TableReader& reader, bool lookForBackup, PartitionTable* table) {
    GptHeader header;
    bool primaryHeaderValid = false;
    if (ReadGptHeader(reader, 1, &header, &primaryHeaderValid)) {
        ReadGptEntries(header, reader.diskSectors(), table);
        return true;
    }
    if (!lookForBackup && !primaryHeaderValid)
        return false;
    std::vector<uint64_t> places;
    if (reader.diskSectors() > 1)
        places.push_back(reader.diskSectors() - 1);
    if (header.alternateLba > 1 && header.alternateLba != reader.diskSectors() - 1)
        places.push_back(header.alternateLba);
    for (const uint64_t lba : places) {
        bool valid = false;
        if (ReadGptHeader(reader, lba, &header, &valid)) {
            ReadGptEntries(header, reader.diskSectors(), table);
            table->usedBackupGpt = true;
            table->problems.insert(table->problems.begin(),
                                   "the primary GPT is damaged; the backup at sector " +
                                       std::to_string(lba) + " was read");
            return true;
        }
    }
    return false;
}

// Reads the file system at the start of `entry` into its volume; false when none was read.
bool NameVolume(SectorSource& source, const PartitionTable& table, PartitionEntry* entry) {
    if (entry->container || entry->startSector >= table.diskSectors)
        return false;
    const uint64_t length =
        std::min(entry->sectorCount, table.diskSectors - entry->startSector) * table.sectorSize;
    entry->volumeRead = ReadVolumeKind(source, entry->startSector * table.sectorSize, length,
                                       &entry->volume) == err::kSuccess;
    return entry->volumeRead;
}

void NameVolumes(SectorSource& source, PartitionTable* table) {
    for (PartitionEntry& entry : table->partitions)
        NameVolume(source, *table, &entry);
}

// Whether a file system is found at the start of any partition of `table`.
bool AnyVolumeFound(SectorSource& source, const PartitionTable& table) {
    for (PartitionEntry entry : table.partitions) {
        if (NameVolume(source, table, &entry) && !entry.volume.matches.empty())
            return true;
    }
    return false;
}

}  // namespace

const PartitionEntry* PartitionTable::Find(int number) const {
    for (const PartitionEntry& entry : partitions) {
        if (entry.number == number)
            return &entry;
    }
    return nullptr;
}

const char* PartitionSchemeName(PartitionScheme scheme) {
    switch (scheme) {
        case PartitionScheme::kNone: return "none";
        case PartitionScheme::kMbr: return "MBR";
        case PartitionScheme::kGpt: return "GPT";
    }
    return "none";
}

ErrorCode ReadPartitionTable(SectorSource& source, PartitionTable* out,
                             const PartitionTableOptions& options) {
    *out = PartitionTable{};
    const uint32_t ownSize = source.sectorSize != 0 ? source.sectorSize : kImageSectorSize;
    std::vector<uint8_t> first(std::max<size_t>(kMbrBytes, ownSize));
    if (SourceBytes(source) < first.size())
        first.resize(static_cast<size_t>(SourceBytes(source)));
    if (first.size() < kMbrBytes)
        return err::kInvalidParameter;
    if (const ErrorCode read = ReadSourceBytes(source, 0, first); read != err::kSuccess)
        return read;

    std::vector<uint32_t> sizes = {ownSize};
    if (options.tryLargeSectors && ownSize < kLargeSectorSize)
        sizes.push_back(kLargeSectorSize);
    const bool protective = HasBootSignature(first) && HasProtectiveSlot(first);
    // Primary headers first at every size, backups only then: a damaged 512-byte GPT must not
    // hide behind a search in 4096-byte sectors.
    for (const bool backups : {false, true}) {
        if (backups && !protective)
            break;
        for (const uint32_t size : sizes) {
            TableReader reader(source, size);
            PartitionTable table;
            table.sectorSize = size;
            table.diskSectors = reader.diskSectors();
            if (!ReadGpt(reader, backups, &table))
                continue;
            if (!protective)
                table.problems.push_back("the GPT has no protective MBR");
            *out = std::move(table);
            if (options.nameVolumes)
                NameVolumes(source, out);
            return err::kSuccess;
        }
    }

    TableReader reader(source, ownSize);
    out->sectorSize = ownSize;
    out->diskSectors = reader.diskSectors();
    // A file system at sector 0 carries a boot signature and, at the slots' place, boot code.
    if (ReadVolumeKind(source, 0, SourceBytes(source), &out->volume) == err::kSuccess &&
        !out->volume.matches.empty()) {
        out->scheme = PartitionScheme::kNone;
        return err::kSuccess;
    }
    if (!LooksLikeMbr(first))
        return err::kSuccess;
    ReadMbr(reader, first, out);
    // An MBR says nothing of the sector size it counts in: on an image of a disk with 4096-byte
    // sectors only its file systems tell, found at the starts in those sectors and not in
    // 512-byte ones.
    if (options.tryLargeSectors && ownSize < kLargeSectorSize && !AnyVolumeFound(source, *out)) {
        TableReader large(source, kLargeSectorSize);
        PartitionTable counted;
        counted.sectorSize = kLargeSectorSize;
        counted.diskSectors = large.diskSectors();
        ReadMbr(large, first, &counted);
        if (AnyVolumeFound(source, counted))
            *out = std::move(counted);
    }
    if (protective)
        out->problems.push_back("a protective MBR without a readable GPT");
    if (options.nameVolumes)
        NameVolumes(source, out);
    return err::kSuccess;
}

}  // namespace torvane
