#include "fat/professional_fat_recovery.h"

#include <algorithm>

#include "disk/file_system_detect.h"
#include "engine/folder_recovery.h"
#include "fat/file_extraction.h"
#include "results/log_names.h"

namespace torvane {
namespace {

// Bounds on what a search holds in memory until FinishSearch. A disk full of sectors that look
// like directories must not exhaust memory; what goes past a bound is counted and left out.
constexpr uint64_t kMaxPendingSectorBytes = 16u << 20;
// Sectors whose layout is decided at the end; past this the own layout reads them at once.
constexpr uint64_t kMaxDeferredSectorBytes = 16u << 20;
constexpr size_t kMaxDirectoryStarts = 4096;
constexpr size_t kMaxKnownStarts = 65536;

// Highest cluster a record can name; files are read as contiguous runs up to there, and the
// sector source refuses what lies past its end.
constexpr uint32_t kLastAddressableCluster = 0x0FFFFFF6;

}  // namespace

CProfessionalFatRecovery::CProfessionalFatRecovery(ScanLogRegistry& registry)
    : ScanLogEngine(registry) {
    volume_.contiguousFiles = true;
}

ErrorCode CProfessionalFatRecovery::OpenImage(const std::filesystem::path& imagePath,
                                              uint16_t driveLetter) {
    if (opened_)
        return err::kSuccess;
    SectorSource source;
    if (const ErrorCode rc = OpenImageFile(imagePath, &source)) {
        SetOpenResult(rc);
        return rc;
    }
    const uint64_t sectors = source.sectorCount;
    return OpenSource(std::move(source), 0, sectors, driveLetter);
}

ErrorCode CProfessionalFatRecovery::OpenDisk(int diskNumber, uint64_t partitionStart,
                                             uint64_t partitionSectors, uint16_t driveLetter) {
    if (opened_)
        return err::kSuccess;
    SectorSource source;
    if (const ErrorCode rc = OpenPhysicalDrive(&source, diskNumber)) {
        SetOpenResult(rc);
        return rc;
    }
    // Directories found anywhere on the disk may be read, not only inside the partition.
    (void)partitionSectors;
    const uint64_t sectors = source.sectorCount;
    return OpenSource(std::move(source), partitionStart, sectors, driveLetter);
}

ErrorCode CProfessionalFatRecovery::OpenSource(SectorSource source, uint64_t partitionStart,
                                               uint64_t sectorCount, uint16_t driveLetter) {
    if (opened_)
        return err::kSuccess;
    opened_ = true;
    bytesPerSector_ = source.sectorSize == 0 ? kImageSectorSize : source.sectorSize;
    volume_.source = std::move(source);
    volume_.partitionStart = partitionStart;
    volume_.sectorCount = sectorCount;
    volume_.driveLetter = driveLetter;
    volume_.geometry = FatGeometry{};
    volume_.geometry.bytesPerSector = bytesPerSector_;
    volume_.geometry.lastCluster = kLastAddressableCluster;
    currentDirectory_.reset();
    SetOpenResult(err::kSuccess);
    return err::kSuccess;
}

ErrorCode CProfessionalFatRecovery::Scan(std::string_view) {
    return err::kSuccess;
}

int CProfessionalFatRecovery::NextFreeExtent(uint64_t*, uint64_t*) {
    return 0;
}

ErrorCode CProfessionalFatRecovery::BuildAllocationMap() {
    return err::kSuccess;
}

uint32_t CProfessionalFatRecovery::FolderKey(const FoundFile* folder) const {
    // Whatever the volume, this engine's records hang under key 0 at the root.
    return folder == nullptr ? 0 : folder->locator;
}

ErrorCode CProfessionalFatRecovery::Recover(const FoundFile* item,
                                            const std::filesystem::path& target,
                                            int outputSeparators) {
    return RecoverItem(*this, item, target, outputSeparators,
                       [this](const FoundFile& file, const std::filesystem::path& path) {
                           return CopyFatFile(volume_, file, path, callbacks_);
                       });
}

ErrorCode CProfessionalFatRecovery::ExtractForPreview(const FoundFile* item, std::string* path,
                                                      std::span<uint8_t> buffer, size_t* byteCount,
                                                      PercentCallback callback, void* user) {
    return ExtractFatPreview(volume_, item, registry_.root(), path, buffer, byteCount, callback,
                             user);
}

ErrorCode CProfessionalFatRecovery::GetFolderPath(const FoundFile* item, std::string* path) {
    if (!store_)
        return err::kInvalidParameter;
    return ScanLogEngine::GetFolderPath(item, path);
}

ErrorCode CProfessionalFatRecovery::SetFindCallback(PercentCallback callback, void* user) {
    if (!store_)
        return err::kInvalidParameter;
    return ScanLogEngine::SetFindCallback(callback, user);
}

void CProfessionalFatRecovery::ResetSearch() {
    journal_.Close();
    layouts_.clear();
    ownBootValid_ = false;
    ownIsFat32_ = false;
    ownRootDirSectors_ = 0;
    rootCluster_ = 2;
    dirStarts_.clear();
    startSectors_.clear();
    pendingRecords_.clear();
    pendingRecordsDone_ = 0;
    fragments_.clear();
    pendingSectors_.clear();
    continuations_.clear();
    pendingSectorBytes_ = 0;
    deferredSectors_.clear();
    deferredSectorBytes_ = 0;
    foundFolders_.clear();
    neededFolders_.clear();
    places_.clear();
    continuedBy_.clear();
    folderTails_.clear();
    fullClusterEnds_.clear();
    currentDirectory_.reset();
    dropped_ = 0;
    listedSectors_.Clear();
    outsideLiveTree_ = false;
}

ErrorCode CProfessionalFatRecovery::BeginSearch(std::string_view logName) {
    ResetSearch();
    if (logName.empty())
        return OpenNewStore(
            LogNameNow(kProFatLogPrefix, static_cast<int64_t>(volume_.partitionStart)));
    return OpenNewStore(logName);
}

ErrorCode CProfessionalFatRecovery::ReadOwnBootSector() {
    if (!volume_.source.IsOpen())
        return OpenResult() != err::kSuccess ? OpenResult() : err::kInvalidHandle;
    std::vector<uint8_t> boot(std::max<size_t>(kFatBootSectorBytes, bytesPerSector_), 0);
    const uint64_t count = std::max<uint64_t>(1, kFatBootSectorBytes / bytesPerSector_);
    uint64_t got = 0;
    if (const ErrorCode rc =
            ReadSectors(count, volume_.source, boot, volume_.partitionStart, bytesPerSector_, &got))
        return rc;
    if (!IsFatBootSector(boot))
        return err::kSuccess;
    FatGeometry geometry;
    if (ParseFatBootSector(boot, volume_.sectorCount * bytesPerSector_, &geometry) != err::kSuccess)
        return err::kSuccess;
    // The own layout is the first one; records and folders name layouts by their position, so
    // a search that has met layouts already keeps them as they are.
    if (!layouts_.empty())
        return err::kSuccess;
    // The boot sector counts in the volume's own sectors, the sweep in the source's (512 bytes
    // for an image): a volume of 4096-byte sectors has 8 of them in each of its sectors.
    if (geometry.bytesPerSector % bytesPerSector_ != 0)
        return err::kSuccess;
    const uint32_t ratio = geometry.bytesPerSector / bytesPerSector_;
    layouts_.push_back(
        {geometry.sectorsPerCluster * ratio, geometry.dataStart * ratio, volume_.partitionStart});
    ownBootValid_ = true;
    ownIsFat32_ = geometry.IsFat32();
    ownRootDirSectors_ = geometry.rootDirSectors * ratio;
    rootCluster_ = geometry.IsFat32() ? geometry.rootCluster : 0;
    return err::kSuccess;
}

ErrorCode CProfessionalFatRecovery::StartJournal(const std::filesystem::path& folder) {
    return journal_.Create(folder);
}

ErrorCode CProfessionalFatRecovery::ResumeJournal(const std::filesystem::path& folder,
                                                  uint64_t endSector) {
    std::vector<uint8_t> sector;
    return journal_.Resume(folder, endSector, [&](const JournalEntry& entry) {
        // The source is the one the sectors were read from: a sector that cannot be read now
        // is left out.
        if (!ReadSector(entry.sector, &sector))
            return;
        // As in the sweep, damaged structures that make the search fail cost only this sector.
        try {
            if (entry.folderStart)
                OnDirectoryStart(sector, entry.sector);
            else
                OnDirectorySector(sector, entry.sector);
        } catch (const std::exception&) {
        }
    });
}

bool CProfessionalFatRecovery::Admit(size_t size, size_t cap) {
    if (size < cap)
        return true;
    ++dropped_;
    return false;
}

void CProfessionalFatRecovery::OnDirectoryStart(std::span<const uint8_t> sector,
                                                uint64_t absoluteSector) {
    if (listedSectors_.Contains(absoluteSector))
        return;
    journal_.Append({absoluteSector, true});
    if (!StartsWithDotPair(sector))
        return;
    const uint32_t cluster = FatEntry(sector, 0).FirstCluster();
    // A "." entry that names no data cluster cannot be placed and belongs to no real folder.
    if (cluster < 2)
        return;
    if (startSectors_.size() < kMaxKnownStarts)
        startSectors_[absoluteSector] = cluster;

    int layout = LayoutPlacing(cluster, absoluteSector);
    if (layout == kNoLayout) {
        bool added = false;
        for (const auto& [otherCluster, otherSector] : dirStarts_) {
            const auto solved = SolveFatLayout(cluster, absoluteSector, otherCluster, otherSector,
                                               volume_.partitionStart);
            if (solved && AddLayout(*solved)) {
                added = true;
                break;
            }
        }
        if (Admit(dirStarts_.size(), kMaxDirectoryStarts))
            dirStarts_.emplace_back(cluster, absoluteSector);
        layout = LayoutPlacing(cluster, absoluteSector);
        if (added)
            AssignPendingRecords();
    }

    if (layout != kNoLayout) {
        const uint64_t end =
            absoluteSector + layouts_[static_cast<size_t>(layout)].sectorsPerCluster;
        currentDirectory_ = CurrentDirectory{layout, cluster, absoluteSector, end};
    } else {
        currentDirectory_.reset();
    }

    ParseInput input;
    input.bytes = sector;
    input.pieces = {{0, absoluteSector}};
    input.layout = layout;
    input.folder = cluster;
    input.folderSector = absoluteSector;

    // A long name cut by the end of this sector may continue in a sector met earlier.
    std::vector<uint8_t> joined;
    if (const auto tail = FindOpenTail(sector)) {
        if (const auto lba = PendingContinuation(*tail, layout, cluster)) {
            UsePendingSector(*lba);
            const std::vector<uint8_t>& rest = pendingSectors_.at(*lba).bytes;
            joined.assign(sector.begin(), sector.end());
            joined.insert(joined.end(), rest.begin(), rest.end());
            input.bytes = joined;
            input.pieces.push_back({sector.size(), *lba});
        }
    }
    ParseKeepingTail(std::move(input));
    // The folder is listed even when it holds no file, as are the folders above it.
    if (layout != kNoLayout)
        NoteNeededFolders(cluster, layout, absoluteSector);
}

void CProfessionalFatRecovery::OnDirectorySector(std::span<const uint8_t> sector,
                                                 uint64_t absoluteSector) {
    if (listedSectors_.Contains(absoluteSector))
        return;
    journal_.Append({absoluteSector, false});
    if (JoinFragment(sector, absoluteSector))
        return;
    CurrentDirectory place;
    bool placed = false;
    if (currentDirectory_ && absoluteSector >= currentDirectory_->firstSector &&
        absoluteSector < currentDirectory_->endSector) {
        place = *currentDirectory_;
        placed = true;
    } else if (PlaceDirectorySector(absoluteSector, &place)) {
        place.deferred = MayBelongToAnotherLayout(place);
        currentDirectory_ = place;
        placed = true;
    }
    if (!placed) {
        if (pendingSectorBytes_ + sector.size() > kMaxPendingSectorBytes) {
            ++dropped_;
            return;
        }
        KeepPendingSector(sector, absoluteSector);
        return;
    }
    // Past the room for deferred sectors, the own layout reads them at once.
    if (place.deferred && DeferSector(sector, absoluteSector))
        return;
    ParsePlacedSector(sector, absoluteSector, place);
}

void CProfessionalFatRecovery::ParsePlacedSector(std::span<const uint8_t> sector,
                                                 uint64_t absoluteSector,
                                                 const CurrentDirectory& place) {
    ParseInput input;
    input.bytes = sector;
    input.pieces = {{0, absoluteSector}};
    input.layout = place.layout;
    input.folder = place.cluster;
    input.folderSector = place.firstSector;
    ParseKeepingTail(std::move(input));
}

bool CProfessionalFatRecovery::DeferSector(std::span<const uint8_t> sector,
                                           uint64_t absoluteSector) {
    if (deferredSectors_.count(absoluteSector) != 0)
        deferredSectorBytes_ -= deferredSectors_[absoluteSector].size();
    else if (deferredSectorBytes_ + sector.size() > kMaxDeferredSectorBytes)
        return false;
    deferredSectorBytes_ += sector.size();
    deferredSectors_[absoluteSector].assign(sector.begin(), sector.end());
    return true;
}

void CProfessionalFatRecovery::ReplayDeferredSectors() {
    // As the sweep met them, now that every layout is known: a long name goes on across the
    // sectors of one cluster, and the further sectors of a cluster belong to its folder.
    currentDirectory_.reset();
    for (const auto& [lba, bytes] : deferredSectors_) {
        if (JoinFragment(bytes, lba))
            continue;
        CurrentDirectory place;
        if (currentDirectory_ && lba >= currentDirectory_->firstSector &&
            lba < currentDirectory_->endSector) {
            place = *currentDirectory_;
        } else if (PlaceDirectorySector(lba, &place)) {
            currentDirectory_ = place;
        } else {
            continue;
        }
        ParsePlacedSector(bytes, lba, place);
    }
    deferredSectors_.clear();
    deferredSectorBytes_ = 0;
    currentDirectory_.reset();
}

ErrorCode CProfessionalFatRecovery::FinishSearch() {
    ReplayDeferredSectors();
    // Sectors kept for lack of a layout: first those that continue an open long name, then those
    // a layout found since places in a folder.
    for (auto& [lba, pending] : pendingSectors_) {
        if (!pending.used && JoinFragment(pending.bytes, lba))
            pending.used = true;
    }
    currentDirectory_.reset();
    for (auto& [lba, pending] : pendingSectors_) {
        if (pending.used)
            continue;
        CurrentDirectory place;
        bool placed = false;
        for (size_t i = 0; i < layouts_.size() && !placed; ++i) {
            const FatLayout& l = layouts_[i];
            const uint64_t dataLba = l.partitionStart + l.dataStart;
            if (lba < dataLba)
                continue;
            const uint64_t offset = (lba - dataLba) % l.sectorsPerCluster;
            const uint64_t first = lba - offset;
            const auto start = startSectors_.find(first);
            if (offset != 0 && start != startSectors_.end() && Places(l, start->second, first)) {
                place = {static_cast<int>(i), start->second, first, first + l.sectorsPerCluster};
                placed = true;
            }
        }
        if (!placed && !PlaceDirectorySector(lba, &place))
            continue;
        pending.used = true;
        ParseInput input;
        input.bytes = pending.bytes;
        input.pieces = {{0, lba}};
        input.layout = place.layout;
        input.folder = place.cluster;
        input.folderSector = place.firstSector;
        ParseDirectory(input);
    }
    pendingSectors_.clear();
    continuations_.clear();
    pendingSectorBytes_ = 0;
    fragments_.clear();

    // Records still waiting: placed by a layout that explains their folder, else by the layout
    // chosen for their sector. Their folders are then written with all the others.
    AssignPendingRecords();
    for (PendingRecord& pending : pendingRecords_) {
        if (pending.done)
            continue;
        const int layout = ChooseLayoutFor(pending.record.entrySector);
        if (layout == kNoLayout)
            break;
        pending.done = true;
        WriteFile(pending.record, layout, pending.parent);
    }
    pendingRecords_.clear();
    pendingRecordsDone_ = 0;

    WriteFolders();
    foundFolders_.clear();
    neededFolders_.clear();
    places_.clear();
    continuedBy_.clear();
    folderTails_.clear();
    fullClusterEnds_.clear();
    dirStarts_.clear();
    startSectors_.clear();
    if (!store_)
        return err::kSuccess;
    return store_->FlushStore();
}

}  // namespace torvane
