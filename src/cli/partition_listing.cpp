#include "cli/partition_listing.h"

#include <algorithm>
#include <array>

#include "cli/json_text.h"
#include "cli/listing.h"
#include "cli/size_text.h"

namespace torvane::cli {
namespace {

std::string TypeText(const PartitionEntry& entry) {
    if (!entry.typeGuid.empty())
        return entry.typeName;
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", entry.mbrType);
    return std::string(code) + " " + entry.typeName;
}

std::string FileSystemText(const PartitionEntry& entry) {
    if (entry.container)
        return "(extended)";
    if (!entry.volumeRead)
        return "unreadable";
    return entry.volume.Text();
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : PrintableText(text);
}

void WriteTable(const InfoReport& report, FILE* out) {
    const PartitionTable& table = report.table;
    const bool gpt = table.scheme == PartitionScheme::kGpt;
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"#", "START", "END", "SECTORS", "SIZE", "TYPE", "FILE SYSTEM", "LABEL"});
    if (gpt)
        rows.back().push_back("NAME");
    rows.back().push_back("SOURCE");
    for (size_t i = 0; i < table.partitions.size(); ++i) {
        const PartitionEntry& entry = table.partitions[i];
        std::vector<std::string> row = {
            std::to_string(entry.number),
            std::to_string(entry.startSector),
            entry.sectorCount == 0 ? "-"
                                   : std::to_string(entry.startSector + entry.sectorCount - 1),
            std::to_string(entry.sectorCount),
            SizeText(entry.sectorCount * table.sectorSize),
            TypeText(entry),
            FileSystemText(entry),
            OrDash(entry.volume.label)};
        if (gpt)
            row.push_back(OrDash(entry.name));
        row.push_back(entry.container || entry.pastEnd ? "-"
                                                       : PrintableText(report.partitionSources[i]));
        rows.push_back(std::move(row));
    }
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    // Numbers to the right, texts to the left.
    const auto rightAligned = [](size_t column) { return column <= 4; };
    for (const auto& row : rows) {
        std::string text = " ";
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - row[i].size(), ' ');
            text += " " + (rightAligned(i) ? pad + row[i] : row[i] + pad);
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        std::fprintf(out, "%s\n", text.c_str());
    }
}

void WriteJson(const InfoReport& report, FILE* out) {
    const PartitionTable& table = report.table;
    JsonObject head;
    head.Add("source", report.source)
        .Add("sectors", report.sectors)
        .Add("sectorSize", uint64_t{report.sectorSize})
        .Add("partitionTable", PartitionSchemeName(table.scheme))
        .AddNullable("fileSystem", report.volume.matches.empty()
                                       ? std::nullopt
                                       : std::optional<std::string>(report.volume.Text()))
        .Add("ambiguous", report.volume.ambiguous());
    if (table.scheme != PartitionScheme::kNone)
        head.Add("tableSectorSize", uint64_t{table.sectorSize})
            .Add("backupGpt", table.usedBackupGpt);
    std::fprintf(out, "%s\n", head.Text().c_str());
    for (const std::string& problem : table.problems)
        std::fprintf(out, "%s\n", JsonObject().Add("problem", problem).Text().c_str());
    for (size_t i = 0; i < table.partitions.size(); ++i) {
        const PartitionEntry& entry = table.partitions[i];
        JsonObject object;
        object.Add("partition", static_cast<uint64_t>(entry.number))
            .Add("start", entry.startSector)
            .Add("sectors", entry.sectorCount)
            .AddNullable("typeGuid", entry.typeGuid.empty()
                                         ? std::nullopt
                                         : std::optional<std::string>(entry.typeGuid))
            .AddNullableNumber("mbrType", entry.typeGuid.empty()
                                              ? std::optional<uint64_t>(entry.mbrType)
                                              : std::nullopt)
            .Add("typeName", entry.typeName)
            .AddNullable("name",
                         entry.name.empty() ? std::nullopt : std::optional<std::string>(entry.name))
            .Add("logical", entry.logical)
            .Add("extended", entry.container)
            .Add("pastEnd", entry.pastEnd)
            .AddNullable("fileSystem", entry.volume.matches.empty()
                                           ? std::nullopt
                                           : std::optional<std::string>(entry.volume.Text()))
            .Add("ambiguous", entry.volume.ambiguous())
            .AddNullable("label", entry.volume.label.empty()
                                      ? std::nullopt
                                      : std::optional<std::string>(entry.volume.label))
            .Add("source", report.partitionSources[i]);
        std::fprintf(out, "%s\n", object.Text().c_str());
    }
}

}  // namespace

std::string ImageRangeText(const SourceDevice& source) {
    std::string text = source.imagePartition != 0
                           ? "partition " + std::to_string(source.imagePartition) + ", "
                           : std::string();
    text += "sectors " + std::to_string(source.startSector) + "-" +
            std::to_string(source.startSector + source.sectorCount - 1);
    if (source.sectorSize != 512)
        text += " of " + std::to_string(source.sectorSize) + " bytes";
    return text + " of " + source.imagePath.string();
}

std::string DeepOnlyNote(const VolumeKind& volume) {
    if (volume.ambiguous())
        return "two file systems claim it; give the kind with --fs ntfs or --fs fat";
    const std::string name = volume.name();
    if (name.empty() || name == "NTFS" || name.starts_with("FAT"))
        return {};
    return "only --deep scans it (the fast scan reads FAT and NTFS)";
}

int WriteInfo(const InfoReport& report, bool json, FILE* out) {
    if (json) {
        WriteJson(report, out);
        return 0;
    }
    if (report.where.empty())
        std::fprintf(out, "source: %s\n", PrintableText(report.source).c_str());
    else
        std::fprintf(out, "source: %s (%s)\n", PrintableText(report.source).c_str(),
                     PrintableText(report.where).c_str());
    std::fprintf(out, "sectors: %llu\n", static_cast<unsigned long long>(report.sectors));
    std::fprintf(out, "sector size: %u\n", report.sectorSize);
    if (report.empty) {
        std::fprintf(out, "file system: none (empty source)\n");
        return 0;
    }
    const PartitionTable& table = report.table;
    if (table.scheme == PartitionScheme::kNone) {
        std::fprintf(out, "file system: %s\n", report.volume.Text().c_str());
        if (const std::string note = DeepOnlyNote(report.volume); !note.empty())
            std::fprintf(out, "note: %s\n", note.c_str());
        return 0;
    }
    std::fprintf(out, "partition table: %s", PartitionSchemeName(table.scheme));
    if (table.sectorSize != report.sectorSize)
        std::fprintf(out, " in sectors of %u bytes", table.sectorSize);
    std::fprintf(out, ", %zu partitions\n", table.partitions.size());
    for (const std::string& problem : table.problems)
        std::fprintf(out, "warning: %s\n", problem.c_str());
    if (!table.partitions.empty())
        WriteTable(report, out);
    return 0;
}

}  // namespace torvane::cli
