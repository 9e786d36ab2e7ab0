// CProfessionalFatRecovery: FAT directories found anywhere on a volume.
//
// After a quick format, or when only fragments of a volume remain, the boot sector, the FAT and
// the directory tree can no longer be trusted. The deep engine reads the volume sector by sector
// and hands this engine every sector that starts a FAT directory (a "." / ".." pair) and every
// other sector that looks like FAT directory entries. From pairs of directory starts the engine
// works out where the data area lies and how large the clusters are (a layout), parses the
// directory sectors into records, live and deleted files alike, in a "Pro_Fat_" scan log, and
// at the end adds the folders, with a "LostFolder<cluster>" placeholder for every folder whose
// own entry was never found. File data is read back as if every file were contiguous.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/fat_directory_entry.h"
#include "disk/fat_directory_sector.h"
#include "disk/sector_source.h"
#include "fat/directory_sector_journal.h"
#include "fat/fat_volume.h"
#include "fat/sector_runs.h"
#include "results/relation.h"
#include "results/scan_log_engine.h"

namespace torvane {

// One hypothesis of where a FAT data area lies. Cluster n >= 2 starts at partitionStart +
// dataStart + (n - 2) * sectorsPerCluster; cluster 0 stands for the FAT12/16 root folder.
struct FatLayout {
    uint32_t sectorsPerCluster = 0;
    uint32_t dataStart = 0;  // relative to partitionStart
    uint64_t partitionStart = 0;

    bool operator==(const FatLayout&) const = default;
};

// The layout two directory starts (cluster, absolute sector) imply, in either order; none when
// the clusters are equal, the larger cluster does not lie at the larger sector, the quotient is
// not exact or not a power of two up to 128, or the data area would start before the partition.
std::optional<FatLayout> SolveFatLayout(uint32_t clusterA, uint64_t sectorA, uint32_t clusterB,
                                        uint64_t sectorB, uint64_t partitionStart);

// The absolute first sector of cluster `cluster` (>= 2) under `layout`.
uint64_t FatLayoutClusterSector(const FatLayout& layout, uint32_t cluster);

// True when the sector's first two entries are a folder's "." and ".." entries.
bool StartsWithDotPair(std::span<const uint8_t> sector);

class CProfessionalFatRecovery : public ScanLogEngine {
  public:
    explicit CProfessionalFatRecovery(ScanLogRegistry& registry = ScanLogRegistry::Registry());

    // A second open while the engine is open returns 0 and changes nothing.
    ErrorCode OpenImage(const std::filesystem::path& imagePath, uint16_t driveLetter) override;
    ErrorCode OpenDisk(int diskNumber, uint64_t partitionStart, uint64_t partitionSectors,
                       uint16_t driveLetter) override;
    // An already open source (memory images for tests and fuzzing).
    ErrorCode OpenSource(SectorSource source, uint64_t partitionStart, uint64_t sectorCount,
                         uint16_t driveLetter);

    // Returns 0: the deep engine drives the search.
    ErrorCode Scan(std::string_view existingLog) override;
    ErrorCode Recover(const FoundFile* item, const std::filesystem::path& target,
                      int outputSeparators) override;
    int NextFreeExtent(uint64_t* sector, uint64_t* length) override;
    ErrorCode BuildAllocationMap() override;
    ErrorCode ExtractForPreview(const FoundFile* item, std::string* path, std::span<uint8_t> buffer,
                                size_t* byteCount, PercentCallback callback, void* user) override;
    // Both need the log of a search: err::kInvalidParameter before BeginSearch.
    ErrorCode GetFolderPath(const FoundFile* item, std::string* path) override;
    ErrorCode SetFindCallback(PercentCallback callback, void* user) override;

    // The search, in this order. BeginSearch empties the search state and opens the log
    // `logName` (an empty name opens a new "Pro_Fat_" log); it returns the store's open result.
    ErrorCode BeginSearch(std::string_view logName);
    // Adds the layout of the partition's own boot sector when that is a FAT boot sector.
    ErrorCode ReadOwnBootSector();
    // The candidate sectors, in ascending order of their absolute sector number.
    void OnDirectoryStart(std::span<const uint8_t> sector, uint64_t absoluteSector);
    void OnDirectorySector(std::span<const uint8_t> sector, uint64_t absoluteSector);
    // Writes the folders and the records still pending.
    ErrorCode FinishSearch();
    // Directory sectors whose entries another engine has listed (the folders the fast scan
    // walked): the search leaves them out, so that it neither lists those files again nor
    // takes each further cluster of such a folder for a folder of its own. Set after
    // BeginSearch, which forgets them.
    void LeaveOutListedSectors(SectorRuns sectors) { listedSectors_ = std::move(sectors); }
    // The search is handed only sectors the volume's own file system leaves free (the sweep
    // follows its allocation map): no entry found there belongs to the live tree, so every file
    // and folder is listed as deleted, whatever its entry says (after a format the old entries
    // still look live). Set after BeginSearch, which forgets it.
    void FindOutsideLiveTree(bool outside) { outsideLiveTree_ = outside; }

    // The journal of the sectors handed to the search (see DirectorySectorJournal), in the log
    // folder `folder`; after BeginSearch and ReadOwnBootSector. StartJournal begins an empty
    // one. ResumeJournal hands the search again, read from the source, the journal's sectors
    // before the absolute sector `endSector`, which brings back the state and the records the
    // search had there; err::kFileNotFound when the folder holds no journal.
    ErrorCode StartJournal(const std::filesystem::path& folder);
    ErrorCode ResumeJournal(const std::filesystem::path& folder, uint64_t endSector);
    // Makes the journal durable: with the logs, before a position is registered.
    ErrorCode SyncJournal() { return journal_.Sync(); }

    const std::vector<FatLayout>& Layouts() const { return layouts_; }
    // Items the search had to leave out because a memory bound was reached (directory sectors,
    // records or folders beyond the caps a hostile disk could otherwise push us past).
    uint64_t DroppedCount() const { return dropped_; }

  protected:
    uint32_t FolderKey(const FoundFile* folder) const override;

  private:
    static constexpr int kNoLayout = -1;
    static constexpr uint16_t kAnyChecksum = 256;

    // Bytes handed to one directory parse: the sectors they came from, by byte offset.
    struct Piece {
        size_t offset = 0;
        uint64_t sector = 0;
    };
    struct ParseInput {
        std::span<const uint8_t> bytes;
        std::vector<Piece> pieces;
        int layout = kNoLayout;
        uint32_t folder = 0;
        // First sector of the folder's first cluster: how a layout found later places it.
        uint64_t folderSector = 0;
    };
    // Where a folder hangs: the root, or a parent cluster, at a depth below the root.
    struct FolderPlace {
        bool isRoot = false;
        uint32_t parent = 0;
        uint32_t depth = 0;
    };
    struct PendingRecord {
        bool done = false;
        FoundFile record;
        uint32_t parent = 0;
        uint64_t folderSector = 0;
    };
    struct PendingFragment {
        uint8_t checksum = 0;
        uint32_t folder = 0;
        uint64_t folderSector = 0;
        uint64_t tailSector = 0;  // where the fragment's bytes begin
        uint64_t lastSector = 0;  // the last sector they reach into
        int layout = kNoLayout;
        size_t entries = 0;  // long-name entries in the fragment
        std::vector<uint8_t> bytes;
    };
    struct PendingSector {
        bool used = false;
        std::vector<uint8_t> bytes;
    };
    struct FoundFolder {
        FoundFile record;
        int layout = kNoLayout;
        uint32_t parent = 0;
    };
    struct CurrentDirectory {
        int layout = kNoLayout;
        uint32_t cluster = 0;
        uint64_t firstSector = 0;
        uint64_t endSector = 0;  // exclusive
        // Placed only by the own boot sector's layout: read at the end of the search, when the
        // layouts the old folders give are known.
        bool deferred = false;
    };
    // An open long-name sequence at the end of some directory bytes.
    struct OpenTail {
        size_t offset = 0;
        uint8_t checksum = 0;
        size_t entries = 0;
    };

    void ResetSearch();
    // Parses a directory sector as part of the folder it was placed in.
    void ParsePlacedSector(std::span<const uint8_t> sector, uint64_t absoluteSector,
                           const CurrentDirectory& place);
    // Keeps a sector whose place is deferred until FinishSearch; false when there is no room.
    bool DeferSector(std::span<const uint8_t> sector, uint64_t absoluteSector);
    // Reads the deferred sectors, in order, under the layouts known at the end.
    void ReplayDeferredSectors();
    // Layouts.
    bool Places(const FatLayout& layout, uint32_t cluster, uint64_t sector) const;
    int LayoutPlacing(uint32_t cluster, uint64_t sector) const;
    uint64_t RootDirSectors(int layout) const;
    bool FolderSector(int layout, uint32_t cluster, uint64_t* sector) const;
    bool AddLayout(const FatLayout& layout);
    int ChooseLayoutFor(uint64_t sector) const;
    // A directory sector placed by a layout: the folder it belongs to. The layout chosen for the
    // sector goes first, then the others in turn.
    bool PlaceDirectorySector(uint64_t sector, CurrentDirectory* out) const;
    // The same under one given layout.
    bool PlaceUnder(int layout, uint64_t sector, CurrentDirectory* out) const;
    // True when only the own boot sector's layout placed a folder cluster that is not its root:
    // after a quick format that layout describes the new, empty volume, and a layout the old
    // folders give may still turn up further on.
    bool MayBelongToAnotherLayout(const CurrentDirectory& place) const;

    // The directory parse (lost_directory_parse.cpp).
    void ParseDirectory(const ParseInput& input);
    uint64_t SectorOf(const ParseInput& input, size_t offset) const;
    void HandleFolderEntry(const ParseInput& input, const FatEntry& entry, std::string name,
                           uint64_t sector, uint32_t* key);
    void HandleFileEntry(const ParseInput& input, const FatEntry& entry, std::string name,
                         uint64_t sector, uint32_t key);
    uint32_t EntryCluster(const FatEntry& entry, std::string_view name, bool isFolder, int layout);
    static std::optional<OpenTail> FindOpenTail(std::span<const uint8_t> bytes);
    static bool ContinuesSequence(uint8_t checksum, size_t tailEntries,
                                  std::span<const uint8_t> sector);
    // The checksum of the long name a sector's first entry could go on with: a long-name part's
    // or a live short entry's, kAnyChecksum for a deleted entry; none when it goes on with none.
    static std::optional<uint16_t> ContinuationKey(std::span<const uint8_t> sector);
    // True when a sector whose ContinuationKey is `key` continues an open sequence.
    static bool Continues(uint16_t key, uint8_t checksum, size_t tailEntries);
    // The pending sector, not yet used, that continues `tail` of folder `cluster`: the earliest
    // one, or under a layout the first sector of the folder's next cluster.
    std::optional<uint64_t> PendingContinuation(const OpenTail& tail, int layout,
                                                uint32_t cluster) const;
    void KeepPendingSector(std::span<const uint8_t> sector, uint64_t absoluteSector);
    void UsePendingSector(uint64_t absoluteSector);
    // Parses `bytes`, keeping a long-name sequence left open at their end as a fragment.
    void ParseKeepingTail(ParseInput input);
    bool JoinFragment(std::span<const uint8_t> sector, uint64_t absoluteSector);

    // Records and folders (lost_directory_records.cpp).
    void WriteFile(FoundFile record, int layout, uint32_t parent);
    void AssignPendingRecords();
    FolderPlace PlaceOf(uint32_t cluster, int layout);
    RelationKey KeyOf(uint32_t folder, int layout);
    void NoteNeededFolders(uint32_t folder, int layout, uint64_t sector);
    void WriteFolders();
    bool ReadSector(uint64_t lba, std::vector<uint8_t>* out);
    uint32_t ContentCheck(const FoundFile& record, int layout);

    // Further folder clusters (lost_directory_continuation.cpp). The folder whose chain cluster
    // `cluster` continues, or `cluster` itself when it opens a folder or the evidence is unclear.
    uint32_t FolderContinued(uint32_t cluster, int layout);
    // A cluster that a long name of folder cluster `folder` went on into continues that folder's
    // chain: the clue the further clusters after it are judged by.
    void NoteJoinedCluster(int layout, uint32_t folder, uint32_t cluster);
    // What a full folder cluster tells of the data its entries hold.
    struct FullCluster {
        uint32_t end = 0;  // the last cluster of that data
        // The cluster right after the data of its last entry, or the last entry's folder cluster
        // when that entry is a folder (whose data lies beyond its own tree).
        uint32_t afterLast = 0;
        bool lastIsFolder = false;
    };
    // None when the cluster has a free slot or cannot be read.
    std::optional<FullCluster> FullClusterOf(int layout, uint32_t cluster);
    std::optional<FullCluster> ReadFullCluster(int layout, uint32_t cluster);
    // The first cluster of the data of the first entry of a folder cluster's first sector (read
    // into sector_); none when that sector holds no entry with data.
    std::optional<uint32_t> FirstEntryData() const;
    bool ReadCluster(int layout, uint32_t cluster, std::vector<uint8_t>* out);

    // Counts an item left out; false when `size` has reached `cap`.
    bool Admit(size_t size, size_t cap);

    FatVolume volume_;  // the source, read with contiguous files
    DirectorySectorJournal journal_;
    bool opened_ = false;
    uint32_t bytesPerSector_ = 512;

    std::vector<FatLayout> layouts_;
    bool ownBootValid_ = false;
    bool ownIsFat32_ = false;
    uint32_t ownRootDirSectors_ = 0;
    uint32_t rootCluster_ = 2;

    std::vector<std::pair<uint32_t, uint64_t>> dirStarts_;
    // Every directory start met: first sector -> cluster.
    std::map<uint64_t, uint32_t> startSectors_;
    std::vector<PendingRecord> pendingRecords_;
    size_t pendingRecordsDone_ = 0;
    std::vector<PendingFragment> fragments_;
    std::map<uint64_t, PendingSector> pendingSectors_;
    // The unused pending sectors by ContinuationKey, so that an open long name finds the sector
    // that continues it without a look at every pending sector.
    std::map<uint16_t, std::set<uint64_t>> continuations_;
    uint64_t pendingSectorBytes_ = 0;
    std::map<uint64_t, std::vector<uint8_t>> deferredSectors_;
    uint64_t deferredSectorBytes_ = 0;
    std::map<uint32_t, FoundFolder> foundFolders_;
    std::map<uint32_t, std::pair<int, uint64_t>> neededFolders_;
    std::map<std::pair<int, uint32_t>, FolderPlace> places_;
    // (layout, cluster) -> the folder it continues; (layout, folder) -> its last known cluster.
    std::map<std::pair<int, uint32_t>, uint32_t> continuedBy_;
    std::map<std::pair<int, uint32_t>, uint32_t> folderTails_;
    std::map<std::pair<int, uint32_t>, std::optional<FullCluster>> fullClusterEnds_;
    std::optional<CurrentDirectory> currentDirectory_;
    std::vector<uint8_t> sector_;
    uint64_t dropped_ = 0;
    SectorRuns listedSectors_;
    bool outsideLiveTree_ = false;
};

}  // namespace torvane
