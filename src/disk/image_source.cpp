// Image files as sources: a whole image, or one partition or sector range of a whole-disk image.
#include <string>

#include "disk/partition_table.h"
#include "disk/sector_source.h"
#include "disk/source_device.h"
#include "disk/sysfs.h"

namespace torvane {

bool SplitImageSourceChoice(std::string_view text, std::string* image, ImageSourceChoice* choice,
                            SourceProblem* problem) {
    const size_t at = text.rfind('@');
    if (at == std::string_view::npos || at == 0)
        return false;
    *image = std::string(text.substr(0, at));
    *problem = SourceProblem::kNone;
    const std::string_view rest = text.substr(at + 1);
    const size_t colon = rest.find(':');
    ImageSourceChoice parsed;
    uint64_t number = 0;
    if (colon == std::string_view::npos) {
        if (!ParseDecimal(rest, &number) || number == 0 || number > 1u << 20) {
            *problem = SourceProblem::kBadImageSpec;
            return true;
        }
        parsed.partition = static_cast<int>(number);
    } else if (!ParseDecimal(rest.substr(0, colon), &parsed.startSector) ||
               !ParseDecimal(rest.substr(colon + 1), &parsed.sectorCount)) {
        *problem = SourceProblem::kBadImageSpec;
        return true;
    } else if (parsed.sectorCount == 0) {
        *problem = SourceProblem::kEmptyRange;
        return true;
    }
    *choice = parsed;
    return true;
}

SourceProblem ResolveImageSource(const std::filesystem::path& image,
                                 const ImageSourceChoice* choice, SourceDevice* out) {
    SourceDevice result;
    result.kind = SourceKind::kImageFile;
    result.imagePath = image;
    SectorSource source;
    PartitionTable table;
    PartitionTableOptions options;
    options.nameVolumes = false;
    const bool readable = OpenImageFile(image, &source) == err::kSuccess &&
                          ReadPartitionTable(source, &table, options) == err::kSuccess;
    const bool partitioned = readable && table.scheme != PartitionScheme::kNone;
    if (choice == nullptr) {
        // Whatever the image holds, it is opened whole as before; its table only adds the
        // partitions to choose from.
        result.sectorCount = source.sectorCount;
        if (partitioned) {
            result.wholeDisk = true;
            for (const PartitionEntry& entry : table.partitions) {
                if (!entry.container)
                    result.partitionNodes.push_back(image.string() + "@" +
                                                    std::to_string(entry.number));
            }
        }
        *out = std::move(result);
        return SourceProblem::kNone;
    }
    if (!source.IsOpen())
        return SourceProblem::kImageUnreadable;
    result.imageRange = true;
    if (choice->partition != 0) {
        if (!partitioned)
            return readable ? SourceProblem::kNoPartitionTable : SourceProblem::kImageUnreadable;
        const PartitionEntry* entry = table.Find(choice->partition);
        if (entry == nullptr || entry->container)
            return SourceProblem::kNoSuchPartition;
        if (entry->pastEnd)
            return SourceProblem::kPartitionPastEnd;
        result.imagePartition = entry->number;
        result.sectorSize = table.sectorSize;
        result.startSector = entry->startSector;
        result.sectorCount = entry->sectorCount;
    } else {
        // A range counts in the sectors of the image's table, or in 512-byte ones without one.
        result.sectorSize = partitioned ? table.sectorSize : kImageSectorSize;
        const uint64_t imageSectors = source.sectorCount * kImageSectorSize / result.sectorSize;
        if (choice->startSector > imageSectors ||
            choice->sectorCount > imageSectors - choice->startSector)
            return SourceProblem::kRangeOutsideImage;
        result.startSector = choice->startSector;
        result.sectorCount = choice->sectorCount;
    }
    *out = std::move(result);
    return SourceProblem::kNone;
}

}  // namespace torvane
