#include "cli/disk_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/json_text.h"
#include "cli/listing.h"
#include "cli/size_text.h"
#include "disk/disk_sysfs.h"

namespace torvane::cli {
namespace {

enum class RecordKind { kVolume, kUnpartitioned, kWholeDisk };

RecordKind KindOf(const PartitionRecord& record) {
    if (!record.volumeDevicePath.empty() || record.fromOwnTable)
        return RecordKind::kVolume;
    // Unpartitioned areas are measured from sector 63 on; only a whole-disk record starts at 0.
    return record.startSector == 0 ? RecordKind::kWholeDisk : RecordKind::kUnpartitioned;
}

const char* KindName(RecordKind kind) {
    switch (kind) {
        case RecordKind::kVolume: return "volume";
        case RecordKind::kUnpartitioned: return "unpartitioned";
        case RecordKind::kWholeDisk: return "disk";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that checks switches can report a newly added kind.
    return "volume";
}

// Used and free bytes are known only for a mounted volume; gaps and disks are free throughout.
bool SpaceKnown(const PartitionRecord& record) {
    // An unmounted volume gives false, which leaves both figures out of the output instead of
    // showing a misleading 0.
    return KindOf(record) != RecordKind::kVolume || !record.rootPath.empty();
}

// Lets the JSON code pass an empty field on as "no value" rather than as an empty string.
std::optional<std::string> Nonempty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The file-system column of a volume: its name, or why there is none.
std::string FileSystemText(const PartitionRecord& record) {
    if (!record.ambiguousFileSystems.empty())
        return record.ambiguousFileSystems;
    if (!record.fileSystemName.empty())
        return record.fileSystemName;
    if (!record.probeProblem.empty())
        return "unknown (" + record.probeProblem + ")";
    return {};
}

// "0x0c W95 FAT32 (LBA)" (the byte as stored) or the GPT type's name.
std::string TypeText(const PartitionRecord& record) {
    if (record.typeName.empty())
        return {};
    if (!record.typeGuid.empty())
        return record.typeName;
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", record.storedType);
    return std::string(code) + " " + record.typeName;
}

std::string JsonLine(const PartitionRecord& record, bool external) {
    const bool space = SpaceKnown(record);
    JsonObject object;
    object.Add("disk", static_cast<uint64_t>(record.diskNumber))
        .Add("diskDevice", record.diskDevicePath)
        .Add("external", external)
        .Add("position", uint64_t{record.driveLetter})
        .Add("kind", KindName(KindOf(record)))
        .Add("source", RecordSource(record))
        .AddNullable("device", Nonempty(record.volumeDevicePath))
        .AddNullableNumber("partition", record.partitionNumber > 0
                                            ? std::optional<uint64_t>(
                                                  static_cast<uint64_t>(record.partitionNumber))
                                            : std::nullopt)
        .Add("partitionType", uint64_t{record.partitionType})
        .Add("storedType", uint64_t{record.storedType})
        .AddNullable("typeGuid", Nonempty(record.typeGuid))
        .AddNullable("typeName", Nonempty(record.typeName))
        .AddNullable("probeProblem", Nonempty(record.probeProblem))
        .AddNullable("ambiguous", Nonempty(record.ambiguousFileSystems))
        .Add("start", record.startSector)
        .Add("sectors", record.sectorCount)
        .Add("sectorSize", uint64_t{record.bytesPerSector})
        .AddNullable("fileSystem", Nonempty(record.fileSystemName))
        .AddNullable("label", Nonempty(record.volumeLabel))
        .AddNullable("mountPoint", Nonempty(record.rootPath))
        .Add("totalBytes", record.totalBytes)
        .AddNullableNumber("usedBytes",
                           space ? std::optional<uint64_t>(record.usedBytes) : std::nullopt)
        .AddNullableNumber("freeBytes",
                           space ? std::optional<uint64_t>(record.freeBytes) : std::nullopt);
    return object.Text();
}

// The columns of the text table; numbers are aligned to the right.
constexpr size_t kColumnCount = 12;
using Row = std::array<std::string, kColumnCount>;
constexpr std::array<bool, kColumnCount> kRightAligned = {true,  false, true,  true, true, false,
                                                          false, false, false, true, true, true};
const Row kHeading = {"#",           "SOURCE", "PART",       "START", "SECTORS", "TYPE",
                      "FILE SYSTEM", "LABEL",  "MOUNTED ON", "SIZE",  "USED",    "FREE"};

// The dash marks a missing value, so that a blank cell is not mistaken for a shifted column.
std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : PrintableText(text);
}

Row TableRow(const PartitionRecord& record) {
    const RecordKind kind = KindOf(record);
    const bool space = SpaceKnown(record);
    return {std::to_string(record.driveLetter),
            PrintableText(RecordSource(record)),
            record.partitionNumber > 0 ? std::to_string(record.partitionNumber) : "-",
            std::to_string(record.startSector),
            std::to_string(record.sectorCount),
            OrDash(TypeText(record)),
            kind == RecordKind::kVolume      ? OrDash(FileSystemText(record))
            : kind == RecordKind::kWholeDisk ? "(whole disk)"
                                             : "(unpartitioned)",
            OrDash(record.volumeLabel),
            OrDash(record.rootPath),
            SizeText(record.totalBytes),
            space ? SizeText(record.usedBytes) : "-",
            space ? SizeText(record.freeBytes) : "-"};
}

// Characters on the terminal: UTF-8 continuation bytes take no column.
size_t Columns(const std::string& text) {
    // Counts every byte except those of the form 10xxxxxx. For "é", bytes C3 A9, C3 is counted and
    // A9 is not, giving 1 where size() would give 2.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void PrintRow(const Row& row, const std::array<size_t, kColumnCount>& widths, FILE* out) {
    std::string line = " ";
    for (size_t i = 0; i < kColumnCount; ++i) {
        // The subtraction is unsigned, so a width must never be smaller than its cell;
        // WriteDiskList ensures this by taking the maximum over the heading and all rows. With
        // width 6, the right-aligned cell "12" gets four spaces in front.
        const std::string pad(widths[i] - Columns(row[i]), ' ');
        line += " ";
        line += kRightAligned[i] ? pad + row[i] : row[i] + pad;
        if (i + 1 < kColumnCount)
            line += " ";
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    std::fprintf(out, "%s\n", line.c_str());
}

// Any record of the disk will do, since only its disk number, path and name are used. The size is
// read from the disk's layout and not added up from the records.
std::string DiskHeading(const DiskEnumerator& disks, const PartitionRecord& record, bool external) {
    std::string text = "disk:" + std::to_string(record.diskNumber) + "  " +
                       PrintableText(record.diskDevicePath) + "  ";
    DiskLayout layout;
    if (ReadDiskLayout(disks.root(), record.diskName, &layout)) {
        text += SizeText(layout.sectorCount * layout.sectorSize) + ", " +
                std::to_string(layout.sectorCount) + " sectors of " +
                std::to_string(layout.sectorSize) + " bytes";
    } else {
        // An unreadable layout costs only the size; the heading and the table below it still
        // appear.
        text += "size unknown";
    }
    return text + (external ? ", external" : ", internal");
}

}  // namespace

std::string RecordSource(const PartitionRecord& record) {
    switch (KindOf(record)) {
        case RecordKind::kVolume:
            if (!record.volumeDevicePath.empty())
                return record.volumeDevicePath;
            [[fallthrough]];
        case RecordKind::kUnpartitioned:
            return "disk:" + std::to_string(record.diskNumber) + ":" +
                   std::to_string(record.startSector) + ":" + std::to_string(record.sectorCount);
        case RecordKind::kWholeDisk: return "disk:" + std::to_string(record.diskNumber);
    }
    return {};
}

size_t WriteDiskList(const DiskEnumerator& disks, bool all, bool json, FILE* out) {
    std::vector<PartitionRecord> records;
    disks.CollectAll(&records);
    struct Listed {
        // Points into `records`, which must not grow or be reordered once this list is being
        // filled.
        const PartitionRecord* record;
        bool external;
    };
    std::vector<Listed> listed;
    for (const PartitionRecord& record : records) {
        // The test looks at the disk's name, so the records of one disk are kept or dropped
        // together.
        const bool external = IsExternalDiskName(disks.root(), record.diskName);
        if (all || external)
            listed.push_back({&record, external});
    }
    // No headings or blank lines are written in this form, so each line can be parsed by itself.
    if (json) {
        for (const Listed& each : listed)
            std::fprintf(out, "%s\n", JsonLine(*each.record, each.external).c_str());
        return listed.size();
    }
    // One set of widths for all disks, so that their tables line up.
    std::vector<Row> rows;
    std::array<size_t, kColumnCount> widths{};
    for (size_t i = 0; i < kColumnCount; ++i)
        widths[i] = Columns(kHeading[i]);
    // Rows are added in the order of `listed`, and the printing loop relies on rows[i] belonging
    // to listed[i].
    for (const Listed& each : listed) {
        rows.push_back(TableRow(*each.record));
        for (size_t i = 0; i < kColumnCount; ++i)
            widths[i] = std::max(widths[i], Columns(rows.back()[i]));
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        const PartitionRecord& record = *listed[i].record;
        // A heading is due whenever the disk number differs from that of the previous record: 1,
        // 1, 2 gives two headings, while 1, 2, 1 would give three. Testing i == 0 first keeps
        // listed[i - 1] within bounds.
        if (i == 0 || listed[i - 1].record->diskNumber != record.diskNumber) {
            if (i != 0)
                std::fputc('\n', out);
            std::fprintf(out, "%s\n", DiskHeading(disks, record, listed[i].external).c_str());
            PrintRow(kHeading, widths, out);
        }
        PrintRow(rows[i], widths, out);
    }
    return listed.size();
}

}  // namespace torvane::cli
