#include "fat/folder_walk.h"

#include <algorithm>

#include "engine/file_types.h"
#include "signature/signature.h"

namespace torvane {
namespace {

// Candidate high halves of a FAT32 first cluster that a deletion cleared.
constexpr uint32_t kMaxHighHalf = 256;
// The highest progress the walk's periodic reports give.
constexpr int kCreepLimit = 79;

bool StartsWithDotPair(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 * kFatEntrySize && bytes[0] == '.' && bytes[1] == ' ' &&
           bytes[kFatEntrySize] == '.' && bytes[kFatEntrySize + 1] == '.';
}

}  // namespace

ErrorCode FatFolderWalk::Run() {
    walkQueue_.clear();
    walked_.clear();
    folderMap_.clear();
    folderList_.clear();
    inFolderList_.clear();
    depthCache_.clear();

    walkQueue_.push_back(volume_.geometry.rootCluster);
    int stop = callbacks_.Progress(1, -1);
    lastReportMs_ = TickCountMs();
    reports_ = 0;
    while (stop == 0 && !walkQueue_.empty()) {
        const uint32_t cluster = walkQueue_.front();
        walkQueue_.pop_front();
        if (walked_.insert(cluster).second)
            WalkFolder(cluster);
        stop = ReportProgress();
    }
    if (stop == 0) {
        stop = callbacks_.Progress(80, 10);
        if (stop == 0)
            RecordFolders();
    }
    if (stop == 0)
        stop = callbacks_.Progress(100, 0);
    return stop;
}

int FatFolderWalk::ReportProgress() {
    const uint64_t now = TickCountMs();
    if (now - lastReportMs_ < kFatScanReportMs)
        return 0;
    lastReportMs_ = now;
    ++reports_;
    // The fast scan cannot tell how far it is; the bar creeps forward instead, but never up to
    // the 80 reported once the walk is done: a long walk would run past it (and past a deep
    // scan's share of the bar), and the bar would then go back.
    if (callbacks_.scale == 100)
        return callbacks_.Progress(std::min(1 + reports_, kCreepLimit), 100 - reports_);
    if (callbacks_.scale == 9)
        return callbacks_.Progress(std::min(20 + reports_, kCreepLimit), -1);
    return 0;
}

void FatFolderWalk::WalkFolder(uint32_t cluster) {
    if (!volume_.valid)
        return;
    const FatGeometry& g = volume_.geometry;
    uint64_t lba = 0;
    if (!volume_.FolderLba(cluster, &lba))
        return;
    const bool fixedRoot = cluster == 0 && !g.IsFat32();
    const uint64_t chunkSectors = fixedRoot ? g.rootDirSectors : g.sectorsPerCluster;
    const uint64_t chunkBytes = chunkSectors * g.bytesPerSector;
    chunk_.resize(static_cast<size_t>(chunkBytes));
    const uint64_t maxChunks = std::max<uint64_t>(1, kMaxFatFolderBytes / chunkBytes);

    const auto known = folderMap_.find(cluster);
    FolderState folder;
    folder.key = cluster;
    folder.inDeleted = known != folderMap_.end() && known->second.isDeleted != 0;
    longName_.Clear();

    uint32_t current = cluster;
    // A chain that comes back to a cluster it passed would list the same entries again.
    std::unordered_set<uint32_t> chain = {cluster};
    for (uint64_t chunkIndex = 0; chunkIndex < maxChunks; ++chunkIndex) {
        if (volume_.Read(lba, chunkSectors, chunk_) != err::kSuccess)
            return;
        // A cluster that no longer starts with "." and ".." holds something else by now.
        if (chunkIndex == 0 && known != folderMap_.end() && cluster != g.rootCluster &&
            !StartsWithDotPair(chunk_))
            return;
        const size_t entries = chunk_.size() / kFatEntrySize;
        for (size_t index = 0; index < entries; ++index) {
            const uint64_t entrySector = lba + index * kFatEntrySize / g.bytesPerSector;
            if (!HandleEntry(chunk_, index, entrySector, &folder))
                return;
        }
        if (fixedRoot)
            return;
        current = volume_.NextCluster(current);
        if (current == 0 || !chain.insert(current).second)
            return;
        lba = volume_.ClusterLba(current);
    }
}

bool FatFolderWalk::HandleEntry(std::span<const uint8_t> chunk, size_t index, uint64_t entrySector,
                                FolderState* folder) {
    const FatEntry entry(chunk, index);
    if (entry.FirstByte() == 0)
        return false;
    if (!IsPlausibleFatEntry(chunk, index)) {
        longName_.Clear();
        return true;
    }
    if (entry.IsLongName())
        return longName_.AddPart(entry);
    const bool isFolder = entry.IsDirectory();
    if (!isFolder && (entry.Attributes() & kFatAttrArchive) == 0)
        return true;  // a volume label; a pending long name stays pending
    std::string name = longName_.Pending() ? longName_.Utf8() : ShortEntryName(entry, !isFolder);
    longName_.Clear();
    if (isFolder)
        HandleFolderEntry(entry, std::move(name), folder);
    else
        HandleFileEntry(entry, std::move(name), entrySector, *folder);
    return true;
}

void FatFolderWalk::FillCommon(const FatEntry& entry, std::string_view name,
                               FoundFile* record) const {
    const FatGeometry& g = volume_.geometry;
    record->driveLetter = volume_.driveLetter;
    record->engineKind = engine_kind::kFastFat;
    record->clusterSize = g.ClusterBytes();
    record->creationTime = entry.CreationFileTime();
    record->accessTime = entry.AccessFileTime();
    record->writeTime = entry.ModificationFileTime();
    record->dataStart = g.dataStart;
    record->SetName(name);
}

void FatFolderWalk::HandleFolderEntry(const FatEntry& entry, std::string name,
                                      FolderState* folder) {
    // The folder is known by the cluster it was reached at; its "." is not trusted, as a damaged
    // one that names the root or another folder would file its entries there.
    if (name == "." || name == "..")
        return;
    const uint32_t cluster = FolderCluster(entry);
    if (cluster == 0 || cluster == folder->key)
        return;
    FoundFile record;
    FillCommon(entry, name, &record);
    record.isFolder = 1;
    record.isDeleted = entry.IsDeleted() || folder->inDeleted ? 1 : 0;
    // The parent's key until the folder is written (RecordFolders).
    record.recordNumber = folder->key;
    record.locator = cluster;
    walkQueue_.push_back(cluster);
    folderMap_[cluster] = record;
}

void FatFolderWalk::HandleFileEntry(const FatEntry& entry, std::string name, uint64_t entrySector,
                                    const FolderState& folder) {
    if (!entry.IsDeleted() && !folder.inDeleted)
        return;
    FoundFile record;
    FillCommon(entry, name, &record);
    record.locator = FileCluster(entry, name);
    record.size = entry.Size();
    record.entrySector = entrySector;
    record.partitionStart = volume_.partitionStart;
    record.contentOk = ContentCheck(record.locator, name);
    if (store_.Append(&record) != err::kSuccess)
        return;
    const RelationKey parent = MakeRelationKey(folder.key, FolderDepth(folder.key));
    store_.Relate(parent, static_cast<int32_t>(record.recordNumber), record.locator);
    NoteFolderPath(folder.key);
}

// Remembers the folders from `key` up to the root, so that they are written at the end.
void FatFolderWalk::NoteFolderPath(uint32_t key) {
    const uint32_t root = volume_.geometry.rootCluster;
    // Each step climbs to another folder met in this scan; a loop among damaged entries cannot
    // take more steps than there are folders.
    for (size_t step = 0; step <= folderMap_.size(); ++step) {
        if (inFolderList_.insert(key).second)
            folderList_.push_back(key);
        const auto found = folderMap_.find(key);
        if (found == folderMap_.end())
            return;
        const uint32_t parent = found->second.recordNumber;
        if (parent == key || parent <= root)
            return;
        key = parent;
    }
}

void FatFolderWalk::RecordFolders() {
    for (const uint32_t key : folderList_) {
        const auto found = folderMap_.find(key);
        if (found == folderMap_.end())
            continue;
        FoundFile record = found->second;
        const uint32_t parent = record.recordNumber;
        record.contentOk = 1;
        if (store_.Append(&record) != err::kSuccess)
            return;
        store_.Relate(MakeRelationKey(parent, FolderDepth(parent)),
                      static_cast<int32_t>(record.recordNumber), record.locator, record.Name());
    }
}

// Counted along the walk's own parent links, not the ".." entries on disk: a damaged ".." can name
// any folder (a child, a sibling, one that names it back), and the listing asks for a folder's
// children at the depth it was reached at.
uint32_t FatFolderWalk::FolderDepth(uint32_t key) {
    if (const auto cached = depthCache_.find(key); cached != depthCache_.end())
        return cached->second;
    const uint32_t root = volume_.geometry.rootCluster;
    uint32_t depth = 0;
    uint32_t current = key;
    // Every folder met has one parent recorded; a path longer than there are folders loops.
    while (current != root && depth <= folderMap_.size()) {
        const auto found = folderMap_.find(current);
        if (found == folderMap_.end())
            break;
        ++depth;
        const uint32_t parent = found->second.recordNumber;
        if (const auto known = depthCache_.find(parent); known != depthCache_.end()) {
            depth += known->second;
            break;
        }
        current = parent;
    }
    depthCache_[key] = depth;
    return depth;
}

uint32_t FatFolderWalk::FolderCluster(const FatEntry& entry) {
    if (!volume_.geometry.IsFat32())
        return entry.ClusterLow();
    if (!entry.IsDeleted() || entry.ClusterHigh() != 0)
        return entry.FirstCluster();
    return SearchHighHalf(entry.ClusterLow(), [](std::span<const uint8_t> sector, uint64_t) {
        return StartsWithDotPair(sector);
    });
}

uint32_t FatFolderWalk::FileCluster(const FatEntry& entry, std::string_view name) {
    if (!volume_.geometry.IsFat32())
        return entry.ClusterLow();
    bool hasDot = false;
    const std::string_view extension = ExtensionAfterLastDot(name, &hasDot);
    if (!entry.IsDeleted() || entry.ClusterHigh() != 0 || !hasDot)
        return entry.FirstCluster();
    return SearchHighHalf(entry.ClusterLow(), [&](std::span<const uint8_t> sector, uint64_t lba) {
        return ContentMatchesExtension(sector, extension, volume_.source,
                                       static_cast<int>(volume_.geometry.bytesPerSector), lba);
    });
}

template <typename Accept>
uint32_t FatFolderWalk::SearchHighHalf(uint16_t low, Accept accepts) {
    const FatGeometry& g = volume_.geometry;
    sector_.resize(g.bytesPerSector);
    for (uint32_t high = 0; high <= kMaxHighHalf; ++high) {
        const uint32_t candidate = (high << 16) | low;
        if (candidate < 2)
            continue;
        if (!g.IsDataCluster(candidate))
            break;
        const uint64_t lba = volume_.ClusterLba(candidate);
        if (volume_.Read(lba, 1, sector_) != err::kSuccess)
            break;
        if (accepts(std::span<const uint8_t>(sector_), lba))
            return candidate;
    }
    return low;
}

uint32_t FatFolderWalk::ContentCheck(uint32_t cluster, std::string_view name) {
    bool hasDot = false;
    const std::string_view extension = ExtensionAfterLastDot(name, &hasDot);
    const FatGeometry& g = volume_.geometry;
    if (!hasDot || !g.IsDataCluster(cluster))
        return 1;
    sector_.resize(g.bytesPerSector);
    const uint64_t lba = volume_.ClusterLba(cluster);
    if (volume_.Read(lba, 1, sector_) != err::kSuccess)
        return 1;
    return ContentMatchesExtension(sector_, extension, volume_.source,
                                   static_cast<int>(g.bytesPerSector), lba)
               ? 1
               : 0;
}

}  // namespace torvane
