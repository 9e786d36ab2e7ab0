// The scan of the fast FAT engine: a breadth-first walk of the live directory tree from the
// root that records deleted files, every file inside a deleted folder, and at the end the folders
// that lead to them, so that the result tree can be rebuilt.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "disk/fat_directory_entry.h"
#include "engine/callbacks.h"
#include "engine/found_file.h"
#include "fat/entry_name.h"
#include "fat/fat_volume.h"
#include "fat/freed_folder_clusters.h"
#include "fat/sector_runs.h"
#include "results/result_store.h"

namespace torvane {

// Longest folder walked: FAT folders hold at most 65536 entries of 32 bytes.
inline constexpr uint64_t kMaxFatFolderBytes = 65536 * kFatEntrySize;
// Milliseconds between progress reports of a scan.
inline constexpr uint64_t kFatScanReportMs = 5000;
// The free clusters that may go on deleted folders are surveyed in windows of at least this
// many clusters, or of this share of the stretch surveyed so far.
inline constexpr uint32_t kFreedFolderWindowClusters = 4096;
inline constexpr uint32_t kFreedFolderWindowShare = 16;

class FatFolderWalk {
  public:
    // The sectors of every folder cluster walked are added to `walkedSectors`. Without a store
    // the walk only finds those sectors and writes nothing.
    FatFolderWalk(FatVolume& volume, ResultStore* store, const EngineCallbacks& callbacks,
                  SectorRuns& walkedSectors)
        : volume_(volume),
          store_(store),
          callbacks_(callbacks),
          walkedSectors_(walkedSectors),
          freedClusters_(volume) {}

    // Walks the tree and writes the records. Returns 0, or the first non-zero callback result
    // (the records written until then stay). Read errors end only the folder they occur in.
    ErrorCode Run();

    // The number of folders between folder `key` and the root, found through the ".." entries
    // on disk: 0 for the root, 1 for a folder directly below it.
    uint32_t FolderDepth(uint32_t key);

  private:
    struct FolderState {
        uint32_t key = 0;        // the folder's key for relations, set by its "." entry
        bool inDeleted = false;  // the folder's own record is marked deleted
        // In a deleted folder: the cluster after the data of the last file met (0 when the last
        // entry with data was the subfolder `lastSubfolder`), which the entries of the folder's
        // next cluster take up.
        uint32_t reached = 0;
        uint32_t lastSubfolder = 0;
    };
    // A deleted folder whose chain was freed at the end of cluster `cluster`: where it goes on
    // is looked for once the walk has met every folder it can reach directly.
    struct UnfinishedFolder {
        FolderState folder;
        LongNameAssembler longName;
        uint32_t cluster = 0;
        uint64_t chunksRead = 0;
    };

    void WalkFolder(uint32_t cluster);
    // Reads the folder's chunks from cluster `cluster` (at `lba`) on; `chunksRead` were read
    // before.
    void WalkChunks(FolderState folder, uint32_t cluster, uint64_t lba, uint64_t chunksRead);
    // Continues the unfinished folders, deepest first (a subfolder's clusters come before its
    // parent's next one), until none is left. False when a callback stopped the scan.
    bool ContinueUnfinishedFolders(int* stop);
    // Continues the first unfinished folder whose next cluster the survey has found. False when
    // none could be continued.
    bool ContinueMatchingFolders(int* stop);
    // Walks the queue empty. The callback result that stopped it, else 0.
    int DrainQueue();
    // Notes that the subtree of deleted folder `key` uses clusters up to `end` (exclusive).
    void NoteSubtreeEnd(uint32_t key, uint32_t end);
    // True when the folder at `cluster` is the one an entry in folder `parent` names: it opens
    // with "." naming itself and ".." naming `parent` (0 for the root).
    bool FolderOpensUnder(uint32_t cluster, uint32_t parent);
    // False when the walk of the folder must end.
    bool HandleEntry(std::span<const uint8_t> chunk, size_t index, uint64_t entrySector,
                     FolderState* folder);
    void HandleFolderEntry(const FatEntry& entry, std::string name, FolderState* folder);
    void HandleFileEntry(const FatEntry& entry, std::string name, uint64_t entrySector,
                         FolderState* folder);
    void NoteFolderPath(uint32_t key);
    void RecordFolders();
    int ReportProgress();

    uint32_t FolderCluster(const FatEntry& entry, uint32_t parent);
    uint32_t FileCluster(const FatEntry& entry, std::string_view name);
    // The first candidate h * 65536 + low (h = 0..256) inside the volume whose first sector
    // `accepts`; `low` when none does.
    template <typename Accept>
    uint32_t SearchHighHalf(uint16_t low, Accept accepts);
    uint32_t ContentCheck(uint32_t cluster, std::string_view name);
    void FillCommon(const FatEntry& entry, std::string_view name, FoundFile* record) const;

    FatVolume& volume_;
    ResultStore* store_;
    const EngineCallbacks& callbacks_;
    SectorRuns& walkedSectors_;

    std::deque<uint32_t> walkQueue_;
    std::unordered_set<uint32_t> walked_;
    std::map<uint32_t, FoundFile> folderMap_;
    std::vector<uint32_t> folderList_;
    std::unordered_set<uint32_t> inFolderList_;
    std::unordered_map<uint32_t, uint32_t> depthCache_;
    std::vector<UnfinishedFolder> unfinished_;
    // For deleted folders: the end of the clusters their subtree was seen to use.
    std::unordered_map<uint32_t, uint32_t> subtreeEnd_;
    uint32_t highestDeletedEnd_ = 0;
    FreedFolderClusters freedClusters_;
    LongNameAssembler longName_;
    std::vector<uint8_t> chunk_;
    std::vector<uint8_t> sector_;

    uint64_t lastReportMs_ = 0;
    int reports_ = 0;
};

}  // namespace torvane
