// Further clusters of a lost folder. A folder that outgrows its first cluster goes on in a cluster
// without "." and "..", and once the FAT is gone nothing links the two. The allocator hands out
// the first free cluster after the last one it gave, so two clues tie a further cluster to the
// full cluster it continues: it is the first such cluster after the data of the entries that
// filled a folder, when no other folder started in between; or the data of its first entry (or
// the cluster itself, when the folder grew before the data was written) comes right after the
// data of the full cluster's last entry.
#include <algorithm>

#include "fat/professional_fat_recovery.h"

namespace torvane {
namespace {

// Folders whose chain ends in a full cluster, looked at for one continuation at most.
constexpr size_t kMaxContinuedFolders = 1u << 16;
// Folder starts looked back at from a cluster, nearest first: a bound on the work per cluster.
constexpr size_t kMaxLookBack = 64;
constexpr uint32_t kLastFolderCluster = 0x0FFFFFF6;

// A live entry other than "." and ".." that names a data cluster.
bool HoldsData(const FatEntry& entry) {
    if (entry.IsDeleted() || entry.IsLongName() || entry.IsVolumeLabel())
        return false;
    const std::string_view name(reinterpret_cast<const char*>(entry.ShortName().data()), 2);
    return name != ". " && name != ".." && entry.FirstCluster() >= 2;
}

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

std::optional<CProfessionalFatRecovery::FullCluster> CProfessionalFatRecovery::FullClusterOf(
    int layout, uint32_t cluster) {
    const auto key = std::make_pair(layout, cluster);
    if (const auto known = fullClusterEnds_.find(key); known != fullClusterEnds_.end())
        return known->second;
    const auto full = ReadFullCluster(layout, cluster);
    if (fullClusterEnds_.size() < kMaxContinuedFolders)
        fullClusterEnds_[key] = full;
    return full;
}

std::optional<CProfessionalFatRecovery::FullCluster> CProfessionalFatRecovery::ReadFullCluster(
    int layout, uint32_t cluster) {
    std::vector<uint8_t> bytes;
    if (!ReadCluster(layout, cluster, &bytes) || bytes.empty())
        return std::nullopt;
    const uint64_t clusterBytes = bytes.size();
    FullCluster full{cluster, 0, false};
    for (size_t offset = 0; offset + kFatEntrySize <= bytes.size(); offset += kFatEntrySize) {
        const FatEntry entry(bytes, offset / kFatEntrySize);
        // A free slot: the folder never filled this cluster and needed no other.
        if (entry.FirstByte() == 0)
            return std::nullopt;
        if (!HoldsData(entry))
            continue;
        const uint32_t first = entry.FirstCluster();
        const uint64_t clusters =
            entry.IsDirectory()
                ? 1
                : std::max<uint64_t>(1, (entry.Size() + clusterBytes - 1) / clusterBytes);
        const uint64_t last = std::min<uint64_t>(kLastFolderCluster, first + clusters - 1);
        full.end = static_cast<uint32_t>(std::max<uint64_t>(full.end, last));
        full.lastIsFolder = entry.IsDirectory();
        full.afterLast = full.lastIsFolder ? first : static_cast<uint32_t>(last + 1);
    }
    return full;
}

std::optional<uint32_t> CProfessionalFatRecovery::FirstEntryData() const {
    for (size_t index = 0; (index + 1) * kFatEntrySize <= sector_.size(); ++index) {
        const FatEntry entry(sector_, index);
        if (entry.FirstByte() == 0)
            return std::nullopt;
        if (HoldsData(entry))
            return entry.FirstCluster();
    }
    return std::nullopt;
}

void CProfessionalFatRecovery::NoteJoinedCluster(int layout, uint32_t folder, uint32_t cluster) {
    if (cluster == folder || continuedBy_.count({layout, cluster}) != 0 ||
        continuedBy_.size() >= kMaxContinuedFolders || folderTails_.size() >= kMaxContinuedFolders)
        return;
    const uint32_t owner = FolderContinued(folder, layout);
    continuedBy_[{layout, cluster}] = owner;
    uint32_t& tail = folderTails_[{layout, owner}];
    tail = std::max(tail, cluster);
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
        const std::optional<uint32_t> firstData = FirstEntryData();
        // The candidates: folders met before this cluster whose chain ends in a full cluster,
        // whose entries' data ends before it. Among those with no other folder started in
        // between, the one whose data ends first, which was the first to need a further
        // cluster. Without one (a writer that grows a folder only after the files of its whole
        // tree), the one whose last entry's data this cluster follows; data written for
        // folders in turn follows another folder's entry, which is why that clue comes second.
        std::optional<uint32_t> follower;
        bool followersClear = true;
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
            const auto full = FullClusterOf(layout, tail);
            if (!full || full->end >= cluster)
                continue;
            // A last entry that is a folder: its own tree and its further clusters come first.
            uint32_t after = full->afterLast;
            if (full->lastIsFolder) {
                const auto subTail = folderTails_.find({layout, after});
                after = subTail == folderTails_.end() ? 0 : subTail->second + 1;
            }
            if (after >= 2 && (after == cluster || (firstData && after == *firstData))) {
                followersClear = followersClear && !follower;
                follower = folder;
            }
            uint64_t endSector = 0;
            if (!FolderSector(layout, full->end, &endSector))
                continue;
            const auto between = startSectors_.upper_bound(endSector);
            if (between != startSectors_.end() && between->first < ownSector)
                continue;
            if (!best || full->end < bestEnd) {
                best = folder;
                bestEnd = full->end;
            } else if (full->end == bestEnd) {
                best = cluster;  // two folders fit as well: the evidence is not clear
            }
        }
        if (!best && follower && followersClear)
            best = *follower;
        if (best && *best != cluster && folderTails_.size() < kMaxContinuedFolders) {
            owner = *best;
            folderTails_[{layout, owner}] = cluster;
        }
    }
    if (continuedBy_.size() < kMaxContinuedFolders)
        continuedBy_[key] = owner;
    if (getenv("DBGC"))
        fprintf(stderr, "cont %u -> %u (layout %d)\n", cluster, owner, layout);
    return owner;
}

}  // namespace torvane
