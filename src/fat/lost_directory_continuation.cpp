// Further clusters of a lost folder. A folder that outgrows its first cluster goes on in a cluster
// without "." and "..", and once the FAT is gone nothing links the two. The allocator hands out
// the first free cluster after the last one it gave, so the cluster that continues a full folder
// is the first such cluster after the data of the entries that filled it.
#include <algorithm>

#include "fat/professional_fat_recovery.h"

namespace torvane {
namespace {

// Folders whose chain ends in a full cluster, looked at for one continuation at most.
constexpr size_t kMaxContinuedFolders = 1u << 16;
// Folder starts looked back at from a cluster, nearest first: a bound on the work per cluster.
constexpr size_t kMaxLookBack = 64;
constexpr uint32_t kLastFolderCluster = 0x0FFFFFF6;

}  // namespace

bool CProfessionalFatRecovery::ReadCluster(int layout, uint32_t cluster,
                                           std::vector<uint8_t>* out) {
    const FatLayout& l = layouts_[static_cast<size_t>(layout)];
    uint64_t lba = 0;
    if (!FolderSector(layout, cluster, &lba))
        return false;
    out->clear();
    for (uint32_t i = 0; i < l.sectorsPerCluster; ++i) {
        if (!ReadSector(lba + i, &sector_))
            return false;
        out->insert(out->end(), sector_.begin(), sector_.end());
    }
    return true;
}

std::optional<uint32_t> CProfessionalFatRecovery::FullClusterEnd(int layout, uint32_t cluster) {
    const auto key = std::make_pair(layout, cluster);
    if (const auto known = fullClusterEnds_.find(key); known != fullClusterEnds_.end())
        return known->second;
    const auto end = ReadFullClusterEnd(layout, cluster);
    if (fullClusterEnds_.size() < kMaxContinuedFolders)
        fullClusterEnds_[key] = end;
    return end;
}

std::optional<uint32_t> CProfessionalFatRecovery::ReadFullClusterEnd(int layout, uint32_t cluster) {
    std::vector<uint8_t> bytes;
    if (!ReadCluster(layout, cluster, &bytes) || bytes.empty())
        return std::nullopt;
    const uint64_t clusterBytes = bytes.size();
    uint32_t end = cluster;
    for (size_t offset = 0; offset + kFatEntrySize <= bytes.size(); offset += kFatEntrySize) {
        const FatEntry entry(bytes, offset / kFatEntrySize);
        // A free slot: the folder never filled this cluster and needed no other.
        if (entry.FirstByte() == 0)
            return std::nullopt;
        if (entry.IsDeleted() || entry.IsLongName() || entry.IsVolumeLabel())
            continue;
        const std::string_view name(reinterpret_cast<const char*>(entry.ShortName().data()), 2);
        if (name == ". " || name == "..")
            continue;
        const uint32_t first = entry.FirstCluster();
        if (first < 2)
            continue;
        const uint64_t clusters =
            entry.IsDirectory()
                ? 1
                : std::max<uint64_t>(1, (entry.Size() + clusterBytes - 1) / clusterBytes);
        end = static_cast<uint32_t>(
            std::min<uint64_t>(kLastFolderCluster, std::max<uint64_t>(end, first + clusters - 1)));
    }
    return end;
}

uint32_t CProfessionalFatRecovery::FolderContinued(uint32_t cluster, int layout) {
    const auto key = std::make_pair(layout, cluster);
    if (const auto known = continuedBy_.find(key); known != continuedBy_.end())
        return known->second;
    uint32_t owner = cluster;
    uint64_t ownSector = 0;
    const bool opensFolder = cluster < 2 || cluster == rootCluster_ ||
                             !FolderSector(layout, cluster, &ownSector) ||
                             startSectors_.count(ownSector) != 0 ||
                             !ReadSector(ownSector, &sector_) || StartsWithDotPair(sector_);
    if (!opensFolder) {
        // The candidates: folders met before this cluster whose chain ends in a full cluster,
        // whose entries' data ends before it, with no other folder started in between. The one
        // whose data ends first was the first to need a further cluster.
        std::optional<uint32_t> best;
        uint32_t bestEnd = 0;
        auto start = startSectors_.lower_bound(ownSector);
        for (size_t looked = 0; start != startSectors_.begin() && looked < kMaxLookBack; ++looked) {
            --start;
            const uint32_t folder = start->second;
            if (!Places(layouts_[static_cast<size_t>(layout)], folder, start->first))
                continue;
            const auto tailIt = folderTails_.find({layout, folder});
            const uint32_t tail = tailIt == folderTails_.end() ? folder : tailIt->second;
            if (tail >= cluster)
                continue;
            const auto end = FullClusterEnd(layout, tail);
            if (!end || *end >= cluster)
                continue;
            uint64_t endSector = 0;
            if (!FolderSector(layout, *end, &endSector))
                continue;
            const auto between = startSectors_.upper_bound(endSector);
            if (between != startSectors_.end() && between->first < ownSector)
                continue;
            if (!best || *end < bestEnd) {
                best = folder;
                bestEnd = *end;
            } else if (*end == bestEnd) {
                best = cluster;  // two folders fit as well: the evidence is not clear
            }
        }
        if (best && *best != cluster && folderTails_.size() < kMaxContinuedFolders) {
            owner = *best;
            folderTails_[{layout, owner}] = cluster;
        }
    }
    if (continuedBy_.size() < kMaxContinuedFolders)
        continuedBy_[key] = owner;
    return owner;
}

}  // namespace torvane
