#include "disk/table_records.h"

#include <limits>

#include "disk/sector_source.h"
#include "disk/volume_probe.h"
#include "platform/text.h"

namespace torvane {
namespace {

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
        return std::numeric_limits<uint64_t>::max();
    return a * b;
}

}  // namespace

uint8_t PartitionTypeForFileSystem(const std::string& name, uint8_t storedType) {
    const std::string upper = ToUpperAscii(name);
    if (upper == "NTFS")
        return 7;
    if (upper == "FAT32")
        return 11;
    if (upper.starts_with("FAT"))  // FAT, FAT12, FAT16
        return 6;
    return storedType;
}

void ApplyTableEntry(const PartitionEntry& entry, PartitionRecord* record) {
    record->storedType = entry.mbrType;
    record->typeGuid = entry.typeGuid;
    record->typeName = entry.typeName;
    if (!entry.volumeRead)
        return;
    record->probeProblem.clear();
    if (entry.volume.ambiguous())
        record->ambiguousFileSystems = entry.volume.Text();
    record->fileSystemName = entry.volume.name();
    record->volumeLabel = entry.volume.label;
}

PartitionRecord TableEntryRecord(const PartitionTable& table, const PartitionEntry& entry) {
    PartitionRecord record;
    record.partitionNumber = entry.number;
    record.startSector = entry.startSector;
    record.sectorCount = entry.sectorCount;
    record.bytesPerSector = table.sectorSize;
    record.fromOwnTable = true;
    ApplyTableEntry(entry, &record);
    if (!entry.volumeRead)
        record.probeProblem = "cannot be read";
    record.partitionType = PartitionTypeForFileSystem(record.fileSystemName, record.storedType);
    record.totalBytes = SaturatingProduct(entry.sectorCount, table.sectorSize);
    record.usedBytes = record.totalBytes;
    return record;
}

void ReadInsideLabel(const std::filesystem::path& file, const PartitionTable& table,
                     const PartitionEntry& entry, PartitionRecord* record) {
    VolumeProbe probe;
    if (record->volumeLabel.empty() && !record->fileSystemName.empty() &&
        ProbeFileRange(file, SaturatingProduct(entry.startSector, table.sectorSize),
                       SaturatingProduct(entry.sectorCount, table.sectorSize), &probe))
        record->volumeLabel = probe.label;
}

bool ReadImagePartitions(const std::filesystem::path& image, std::vector<PartitionRecord>* out) {
    out->clear();
    SectorSource source;
    PartitionTable table;
    if (OpenImageFile(image, &source) != err::kSuccess ||
        ReadPartitionTable(source, &table) != err::kSuccess ||
        table.scheme == PartitionScheme::kNone)
        return false;
    for (const PartitionEntry& entry : table.partitions) {
        if (entry.container || entry.pastEnd)
            continue;
        PartitionRecord record = TableEntryRecord(table, entry);
        record.diskDevicePath = image.string();
        ReadInsideLabel(image, table, entry, &record);
        out->push_back(std::move(record));
    }
    return true;
}

}  // namespace torvane
