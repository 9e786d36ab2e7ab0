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

// The size test comes first because bytes 32 and 33, the start of the second entry, are read as
// well.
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
    unfinished_.clear();
    subtreeEnd_.clear();
    highestDeletedEnd_ = 0;

    walkQueue_.push_back(volume_.geometry.rootCluster);
    int stop = callbacks_.Progress(1, -1);
    lastReportMs_ = TickCountMs();
    reports_ = 0;
    if (stop == 0)
        stop = DrainQueue();
    if (stop == 0)
        ContinueUnfinishedFolders(&stop);
    if (stop == 0) {
        stop = callbacks_.Progress(80, 10);
        if (stop == 0 && store_ != nullptr)
            RecordFolders();
    }
    if (stop == 0)
        stop = callbacks_.Progress(100, 0);
    return stop;
}

int FatFolderWalk::DrainQueue() {
    int stop = 0;
    while (stop == 0 && !walkQueue_.empty()) {
        const uint32_t cluster = walkQueue_.front();
        walkQueue_.pop_front();
        if (walked_.insert(cluster).second)
            WalkFolder(cluster);
        stop = ReportProgress();
    }
    return stop;
}

bool FatFolderWalk::ContinueUnfinishedFolders(int* stop) {
    // The free clusters are surveyed a window at a time, from the first unfinished folder on:
    // at least up to what the deleted folders met so far use, then further while the last window
    // still held clusters of folders. Every cluster is surveyed once and handed out once.
    uint64_t surveyedUpTo = 0;
    while (*stop == 0 && !unfinished_.empty()) {
        if (ContinueMatchingFolders(stop))
            continue;
        uint32_t first = volume_.geometry.lastCluster;
        for (const UnfinishedFolder& pending : unfinished_)
            first = std::min(first, pending.cluster + 1);
        const uint64_t start = std::max<uint64_t>(first, surveyedUpTo + 1);
        if (start > volume_.geometry.lastCluster)
            break;
        const uint64_t window = std::max<uint64_t>(kFreedFolderWindowClusters,
                                                   (start - first) / kFreedFolderWindowShare);
        const uint64_t last = std::min<uint64_t>(
            volume_.geometry.lastCluster, std::max<uint64_t>(start + window, highestDeletedEnd_));
        const uint32_t found = freedClusters_.Survey(first, static_cast<uint32_t>(last));
        surveyedUpTo = last;
        if (found == 0 && start > highestDeletedEnd_)
            break;
        // A survey of a large volume takes a while: a cancel is heard between windows.
        *stop = ReportProgress();
    }
    return *stop == 0;
}

bool FatFolderWalk::ContinueMatchingFolders(int* stop) {
    // Deepest first: where a folder's next cluster is told only by its place, a subfolder's
    // comes before its parent's. Folders left unfinished by this round's walks wait for the next.
    std::vector<UnfinishedFolder> round = std::move(unfinished_);
    unfinished_.clear();
    std::stable_sort(round.begin(), round.end(),
                     [this](const UnfinishedFolder& a, const UnfinishedFolder& b) {
                         return FolderDepth(a.folder.key) > FolderDepth(b.folder.key);
                     });
    bool continued = false;
    for (UnfinishedFolder& pending : round) {
        if (*stop != 0) {
            unfinished_.push_back(std::move(pending));
            continue;
        }
        const FolderState& folder = pending.folder;
        uint32_t reached[3] = {folder.reached, 0, 0};
        if (folder.lastSubfolder != 0) {
            const auto end = subtreeEnd_.find(folder.lastSubfolder);
            reached[0] = end == subtreeEnd_.end() ? folder.lastSubfolder + 1 : end->second;
        }
        if (const auto end = subtreeEnd_.find(folder.key); end != subtreeEnd_.end())
            reached[1] = end->second;
        // The folder's new cluster may have been taken before the data of its first entry.
        reached[2] = reached[0] + 1;
        const uint32_t next = freedClusters_.Take(reached, pending.cluster);
        if (next == 0) {
            unfinished_.push_back(std::move(pending));
            continue;
        }
        continued = true;
        NoteSubtreeEnd(folder.key, next + 1);
        longName_ = pending.longName;
        WalkChunks(folder, next, volume_.ClusterLba(next), pending.chunksRead);
        *stop = DrainQueue();
    }
    return continued;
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
    uint64_t lba = 0;
    if (!volume_.FolderLba(cluster, &lba))
        return;
    const auto known = folderMap_.find(cluster);
    FolderState folder;
    folder.key = cluster;
    folder.inDeleted = known != folderMap_.end() && known->second.isDeleted != 0;
    longName_.Clear();
    WalkChunks(folder, cluster, lba, 0);
}

void FatFolderWalk::WalkChunks(FolderState folder, uint32_t cluster, uint64_t lba,
                               uint64_t chunksRead) {
    const FatGeometry& g = volume_.geometry;
    const bool fixedRoot = cluster == 0 && !g.IsFat32();
    const uint64_t chunkSectors = fixedRoot ? g.rootDirSectors : g.sectorsPerCluster;
    const uint64_t chunkBytes = chunkSectors * g.bytesPerSector;
    chunk_.resize(static_cast<size_t>(chunkBytes));
    const uint64_t maxChunks = std::max<uint64_t>(1, kMaxFatFolderBytes / chunkBytes);
    const bool known = folderMap_.count(folder.key) != 0;

    uint32_t current = cluster;
    // A chain that comes back to a cluster it passed would list the same entries again.
    std::unordered_set<uint32_t> chain = {cluster};
    for (uint64_t chunkIndex = chunksRead; chunkIndex < maxChunks; ++chunkIndex) {
        if (volume_.Read(lba, chunkSectors, chunk_) != err::kSuccess)
            return;
        // A cluster that no longer starts with "." and ".." holds something else by now.
        if (chunkIndex == 0 && known && cluster != g.rootCluster && !StartsWithDotPair(chunk_))
            return;
        walkedSectors_.Add(lba, chunkSectors);
        const size_t entries = chunk_.size() / kFatEntrySize;
        for (size_t index = 0; index < entries; ++index) {
            const uint64_t entrySector = lba + index * kFatEntrySize / g.bytesPerSector;
            if (!HandleEntry(chunk_, index, entrySector, &folder))
                return;
        }
        if (fixedRoot)
            return;
        // A deleted folder's freed chain no longer says where it goes on: its next cluster is
        // searched for once every folder reachable through the tree has been met.
        uint32_t fatEntry = 0;
        if (folder.inDeleted && !volume_.contiguousFiles &&
            volume_.table.Entry(volume_.source, current, &fatEntry) == err::kSuccess &&
            fatEntry == 0) {
            unfinished_.push_back({folder, longName_, current, chunkIndex + 1});
            return;
        }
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
        HandleFileEntry(entry, std::move(name), entrySector, folder);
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
    const uint32_t cluster = FolderCluster(entry, folder->key);
    if (cluster == 0 || cluster == folder->key)
        return;
    const bool deleted = entry.IsDeleted() || folder->inDeleted;
    // A deleted folder's clusters may since hold another folder (or, through a wrong guess at
    // where a freed folder goes on, the entry may not be one): only a folder that opens under
    // this one is its own, so that its entries are neither lost under the wrong key nor listed
    // twice.
    if (deleted && !FolderOpensUnder(cluster, folder->key))
        return;
    // A live folder's record is not replaced by a deleted entry that names its cluster.
    if (const auto met = folderMap_.find(cluster);
        deleted && met != folderMap_.end() && met->second.isDeleted == 0)
        return;
    if (deleted) {
        folder->reached = 0;
        folder->lastSubfolder = cluster;
        NoteSubtreeEnd(folder->key, cluster + 1);
    }
    FoundFile record;
    FillCommon(entry, name, &record);
    record.isFolder = 1;
    record.isDeleted = deleted ? 1 : 0;
    // The parent's key until the folder is written (RecordFolders).
    record.recordNumber = folder->key;
    record.locator = cluster;
    walkQueue_.push_back(cluster);
    folderMap_[cluster] = record;
}

void FatFolderWalk::HandleFileEntry(const FatEntry& entry, std::string name, uint64_t entrySector,
                                    FolderState* folder) {
    if (!entry.IsDeleted() && !folder->inDeleted)
        return;
    FoundFile record;
    FillCommon(entry, name, &record);
    record.locator = FileCluster(entry, name);
    const uint32_t clusterBytes = volume_.geometry.ClusterBytes();
    if (folder->inDeleted && entry.Size() != 0 && volume_.geometry.IsDataCluster(record.locator)) {
        const uint64_t end =
            record.locator + (uint64_t{entry.Size()} + clusterBytes - 1) / clusterBytes;
        folder->reached = static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
        folder->lastSubfolder = 0;
        NoteSubtreeEnd(folder->key, folder->reached);
    }
    record.size = entry.Size();
    record.entrySector = entrySector;
    record.partitionStart = volume_.partitionStart;
    if (store_ == nullptr)
        return;
    record.contentOk = ContentCheck(record.locator, name);
    if (store_->Append(&record) != err::kSuccess)
        return;
    const RelationKey parent = MakeRelationKey(folder->key, FolderDepth(folder->key));
    store_->Relate(parent, static_cast<int32_t>(record.recordNumber), record.locator);
    NoteFolderPath(folder->key);
}

// Remembers the folders from `key` up to the root, so that they are written at the end.
void FatFolderWalk::NoteFolderPath(uint32_t key) {
    // With root 2 and folder 9 inside folder 5 inside the root, a file in 9 notes 9 and 5 and
    // stops at parent 2. A file directly in the root notes the root itself, which RecordFolders
    // passes over when the map has no record of it.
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
        if (store_->Append(&record) != err::kSuccess)
            return;
        store_->Relate(MakeRelationKey(parent, FolderDepth(parent)),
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

void FatFolderWalk::NoteSubtreeEnd(uint32_t key, uint32_t end) {
    highestDeletedEnd_ = std::max(highestDeletedEnd_, end);
    // Up through the deleted folders met; each step climbs to another folder, so a loop among
    // damaged entries cannot take more steps than there are folders.
    for (size_t step = 0; step <= folderMap_.size(); ++step) {
        uint32_t& known = subtreeEnd_[key];
        if (known >= end)
            return;
        known = end;
        const auto found = folderMap_.find(key);
        if (found == folderMap_.end() || found->second.isDeleted == 0)
            return;
        const uint32_t parent = found->second.recordNumber;
        if (parent == key)
            return;
        key = parent;
    }
}

bool FatFolderWalk::FolderOpensUnder(uint32_t cluster, uint32_t parent) {
    const FatGeometry& g = volume_.geometry;
    if (!g.IsDataCluster(cluster))
        return false;
    sector_.resize(g.bytesPerSector);
    if (volume_.Read(volume_.ClusterLba(cluster), 1, sector_) != err::kSuccess)
        return false;
    if (!StartsWithDotPair(sector_))
        return false;
    const FatEntry dot(sector_, 0);
    const FatEntry dotDot(sector_, 1);
    const auto named = [&](const FatEntry& e) {
        return g.IsFat32() ? e.FirstCluster() : uint32_t{e.ClusterLow()};
    };
    const uint32_t up = named(dotDot);
    const bool parentIsRoot = parent == g.rootCluster;
    return named(dot) == cluster && (up == parent || (parentIsRoot && up == 0));
}

uint32_t FatFolderWalk::FolderCluster(const FatEntry& entry, uint32_t parent) {
    if (!volume_.geometry.IsFat32())
        return entry.ClusterLow();
    if (!entry.IsDeleted() || entry.ClusterHigh() != 0)
        return entry.FirstCluster();
    // Among the candidates, the folder that opens under this entry's folder is the one it names.
    const uint32_t found = SearchHighHalf(
        entry.ClusterLow(), [this, parent](std::span<const uint8_t> sector, uint64_t lba) {
            if (!StartsWithDotPair(sector))
                return false;
            const FatGeometry& g = volume_.geometry;
            const uint32_t cluster =
                static_cast<uint32_t>((lba - volume_.ClusterLba(2)) / g.sectorsPerCluster + 2);
            const FatEntry dotDot(sector, 1);
            return FatEntry(sector, 0).FirstCluster() == cluster &&
                   (dotDot.FirstCluster() == parent ||
                    (parent == g.rootCluster && dotDot.FirstCluster() == 0));
        });
    return found;
}

// The file's content has to match its extension to pick a candidate, so a name without a dot keeps
// the cluster as the entry gives it.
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

// Candidates are tried in ascending order: for low 5 they are 5, 65541, 131077 and so on, and the
// first match wins even if a later one would fit too.
template <typename Accept>
uint32_t FatFolderWalk::SearchHighHalf(uint16_t low, Accept accepts) {
    const FatGeometry& g = volume_.geometry;
    sector_.resize(g.bytesPerSector);
    for (uint32_t high = 0; high <= kMaxHighHalf; ++high) {
        const uint32_t candidate = (high << 16) | low;
        // Clusters 0 and 1 hold no data, but with a low half of 0 or 1 the next candidates, 65536
        // or 65537, may be valid.
        if (candidate < 2)
            continue;
        // Candidates only grow, so once one lies past the data area the rest do too.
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

// Returns 0 only when the first sector was read and does not fit the extension. A name without a
// dot, a cluster outside the data area or a failed read leaves nothing to compare and yields 1.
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
