// torvane-cli info: the size of a source and what it holds: the file system at its start, or the
// partitions of its partition table.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/outcome.h"
#include "cli/partition_listing.h"
#include "cli/source_text.h"
#include "disk/image_disks.h"
#include "disk/partition_table.h"
#include "disk/sector_source.h"
#include "disk/source_device.h"
#include "disk/volume_kind.h"
#include "disk/volume_probe.h"
#include "disk/whole_disks.h"

namespace torvane::cli {
namespace {

// What the source reads as: its node or image (a range of it for "disk:" and "IMG@" sources).
struct OpenedSource {
    SectorSource source;
    uint64_t first = 0;
    uint64_t sectors = 0;
    bool range = false;
    std::string path;  // the file or node read
};

bool OpenForInfo(const std::string& given, const SourceDevice& resolved, OpenedSource* out) {
    ErrorCode rc = err::kSuccess;
    std::string opened = given;
    if (resolved.kind == SourceKind::kImageFile && resolved.imageRange) {
        opened = resolved.imagePath.string();
        rc = OpenImageDisk(&out->source, AttachImageDisk(resolved.imagePath, resolved.sectorSize));
        out->range = true;
    } else if (IsDiskSourceSpec(given)) {
        opened = DeviceNodeOf("/", resolved.diskName).string();
        rc = OpenBlockDevice(opened, &out->source);
        out->range = !resolved.wholeDisk;
    } else {
        rc = OpenBlockDevice(given, &out->source);
    }
    if (rc != err::kSuccess) {
        PrintError("cannot open " + opened + ": " + ErrorText(rc));
        return false;
    }
    out->path = opened;
    out->first = out->range ? resolved.startSector : 0;
    out->sectors = out->range ? resolved.sectorCount : out->source.sectorCount;
    return true;
}

// The sources that name each partition: IMG@N for an image, disk:N:START:COUNT for a disk.
std::string PartitionSourceOf(const std::string& given, const SourceDevice& resolved,
                              const PartitionEntry& entry) {
    if (resolved.kind == SourceKind::kImageFile)
        return given + "@" + std::to_string(entry.number);
    return "disk:" + std::to_string(resolved.diskNumber) + ":" + std::to_string(entry.startSector) +
           ":" + std::to_string(entry.sectorCount);
}

}  // namespace

int RunInfo(const CommandLine& line) {
    const std::string& given = line.source;
    // A folder or a character device would open and then fail with a vague error.
    SourceDevice resolved;
    const SourceProblem problem = ResolveSource(given, &resolved);
    const bool named = IsDiskSourceSpec(given) || resolved.imageRange;
    // Other problems of a path show as the open's own error below.
    const bool pathOpens = problem == SourceProblem::kNone || problem == SourceProblem::kNotFound ||
                           problem == SourceProblem::kNotReadable ||
                           problem == SourceProblem::kNotNumbered ||
                           problem == SourceProblem::kNoDiskLayout;
    if (!pathOpens || (IsDiskSourceSpec(given) && problem != SourceProblem::kNone)) {
        PrintError(SourceProblemMessage(given, problem));
        return 1;
    }
    OpenedSource opened;
    if (!OpenForInfo(given, resolved, &opened))
        return 1;
    // An image of a few bytes holds no whole sector: there is nothing to read as one.
    std::error_code error;
    const uintmax_t bytes =
        opened.sectors == 0 && !named ? std::filesystem::file_size(given, error) : 0;
    if (!error && bytes > 0) {
        PrintError(given + " is shorter than one sector (" + std::to_string(bytes) + " bytes)");
        return 1;
    }

    InfoReport report;
    report.source = given;
    if (IsDiskSourceSpec(given))
        report.where = SourceRangeText(resolved);
    else if (resolved.imageRange)
        report.where = ImageRangeText(resolved);
    report.sectors = opened.sectors;
    report.sectorSize = opened.source.sectorSize;
    if (opened.sectors == 0) {
        report.empty = true;
        return WriteInfo(report, line.json, stdout);
    }
    const uint32_t size = opened.source.sectorSize;
    if (!opened.range) {
        if (const ErrorCode rc = ReadPartitionTable(opened.source, &report.table); rc) {
            PrintError("cannot read the first sector of " + given + ": " + ErrorText(rc));
            return 1;
        }
        for (PartitionEntry& entry : report.table.partitions) {
            report.partitionSources.push_back(PartitionSourceOf(given, resolved, entry));
            // Labels kept inside the file system (NTFS, exFAT) are libblkid's to read.
            VolumeProbe probe;
            if (entry.volume.known() && entry.volume.label.empty() && !entry.pastEnd &&
                ProbeFileRange(opened.path, entry.startSector * report.table.sectorSize,
                               entry.sectorCount * report.table.sectorSize, &probe))
                entry.volume.label = probe.label;
        }
        report.volume = report.table.volume;
    } else if (const ErrorCode rc = ReadVolumeKind(opened.source, opened.first * size,
                                                   opened.sectors * size, &report.volume);
               rc) {
        PrintError("cannot read the first sector of " + given + ": " + ErrorText(rc));
        return 1;
    }
    return WriteInfo(report, line.json, stdout);
}

}  // namespace torvane::cli
