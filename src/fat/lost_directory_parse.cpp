// The directory parse of the lost-directory engine: FAT entries of directory sectors found by
// the sweep become file records and folder entries, and long names cut by the end of a sector
// wait for the sector that continues them.
#include <algorithm>
#include <limits>

#include "engine/file_types.h"
#include "fat/entry_name.h"
#include "fat/professional_fat_recovery.h"
#include "signature/signature.h"

namespace torvane {
namespace {

// Candidate high halves of a FAT32 first cluster that a deletion cleared.
constexpr uint32_t kMaxHighHalf = 256;
// Entries a long name takes at most: 20 parts of 13 units fill the 260-unit name.
constexpr size_t kMaxLongNameEntries = 20;
constexpr size_t kMaxFragments = 256;
constexpr size_t kMaxFoundFolders = 131072;
constexpr size_t kMaxPendingRecords = 65536;

// The long-name entries in front of a short entry. A sector found on its own may begin in the
// middle of a sequence whose first parts lay in a sector that was not found: such a rest names
// nothing, and the short name stands.
class LongNameRun {
  public:
    void Add(const FatEntry& entry, bool first) {
        if (first) {
            checksum_ = entry.LongNameChecksum();
            whole_ = entry.IsDeleted() || (entry.FirstByte() & kFatLastLongNamePart) != 0;
            return;
        }
        whole_ = whole_ && entry.LongNameChecksum() == checksum_;
    }
    // True when the run is the whole long name of `entry`. A deleted entry has lost the first
    // byte its checksum was made from, so its run is only checked for being whole.
    bool Names(const FatEntry& entry) const {
        return whole_ && (entry.IsDeleted() || FatLongNameChecksum(entry.ShortName()) == checksum_);
    }

  private:
    uint8_t checksum_ = 0;
    bool whole_ = false;
};

// What the record of a folder or a file takes from its entry at `sector` and from the volume;
// deleted also when the entry lies outside the volume's live tree.
FoundFile EntryRecord(const FatVolume& volume, const FatEntry& entry, std::string_view name,
                      uint64_t sector, bool outsideLiveTree) {
    FoundFile record;
    record.driveLetter = volume.driveLetter;
    record.engineKind = engine_kind::kProfessionalFat;
    record.isDeleted = entry.IsDeleted() || outsideLiveTree ? 1 : 0;
    record.creationTime = entry.CreationFileTime();
    record.accessTime = entry.AccessFileTime();
    record.writeTime = entry.ModificationFileTime();
    record.entrySector = sector;
    record.partitionStart = volume.partitionStart;
    record.SetName(name);
    return record;
}

}  // namespace

std::optional<CProfessionalFatRecovery::OpenTail> CProfessionalFatRecovery::FindOpenTail(
    std::span<const uint8_t> bytes) {
    std::optional<OpenTail> open;
    const size_t count = bytes.size() / kFatEntrySize;
    for (size_t index = 0; index < count; ++index) {
        const FatEntry entry(bytes, index);
        if (entry.FirstByte() == 0)
            return std::nullopt;
        if (!IsPlausibleFatEntry(bytes, index)) {
            open.reset();
            continue;
        }
        if (entry.IsLongName()) {
            if (!open)
                open = OpenTail{index * kFatEntrySize, entry.LongNameChecksum(), 0};
            ++open->entries;
            continue;
        }
        // A volume label leaves a pending long name pending, as the parse does.
        if (entry.IsDirectory() || (entry.Attributes() & kFatAttrArchive) != 0)
            open.reset();
    }
    if (open && open->entries >= kMaxLongNameEntries)
        return std::nullopt;
    return open;
}

std::optional<uint16_t> CProfessionalFatRecovery::ContinuationKey(std::span<const uint8_t> sector) {
    const FatEntry first(sector, 0);
    if (!first.Exists() || !IsPlausibleFatEntry(sector, 0))
        return std::nullopt;
    if (first.IsLongName())
        return first.LongNameChecksum();
    if (first.IsDeleted())
        return kAnyChecksum;
    return FatLongNameChecksum(first.ShortName());
}

bool CProfessionalFatRecovery::Continues(uint16_t key, uint8_t checksum, size_t tailEntries) {
    return key == checksum || (key == kAnyChecksum && tailEntries < kMaxLongNameEntries);
}

bool CProfessionalFatRecovery::ContinuesSequence(uint8_t checksum, size_t tailEntries,
                                                 std::span<const uint8_t> sector) {
    const auto key = ContinuationKey(sector);
    return key && Continues(*key, checksum, tailEntries);
}

std::optional<uint64_t> CProfessionalFatRecovery::PendingContinuation(const OpenTail& tail,
                                                                      int layout,
                                                                      uint32_t cluster) const {
    if (layout != kNoLayout) {
        if (cluster == std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        const uint64_t lba =
            FatLayoutClusterSector(layouts_[static_cast<size_t>(layout)], cluster + 1);
        const auto pending = pendingSectors_.find(lba);
        CurrentDirectory place;
        if (pending == pendingSectors_.end() || pending->second.used ||
            !ContinuesSequence(tail.checksum, tail.entries, pending->second.bytes) ||
            !PlaceUnder(layout, lba, &place))
            return std::nullopt;
        return lba;
    }
    std::optional<uint64_t> earliest;
    for (const uint16_t key : {uint16_t{tail.checksum}, kAnyChecksum}) {
        if (key == kAnyChecksum && tail.entries >= kMaxLongNameEntries)
            continue;
        const auto sectors = continuations_.find(key);
        if (sectors == continuations_.end() || sectors->second.empty())
            continue;
        if (!earliest || *sectors->second.begin() < *earliest)
            earliest = *sectors->second.begin();
    }
    return earliest;
}

void CProfessionalFatRecovery::KeepPendingSector(std::span<const uint8_t> sector,
                                                 uint64_t absoluteSector) {
    // A sector handed over again replaces what was kept of it.
    if (pendingSectors_.count(absoluteSector) != 0) {
        pendingSectorBytes_ -= pendingSectors_[absoluteSector].bytes.size();
        UsePendingSector(absoluteSector);
    }
    pendingSectorBytes_ += sector.size();
    pendingSectors_[absoluteSector] = {false, {sector.begin(), sector.end()}};
    if (const auto key = ContinuationKey(sector))
        continuations_[*key].insert(absoluteSector);
}

void CProfessionalFatRecovery::UsePendingSector(uint64_t absoluteSector) {
    PendingSector& pending = pendingSectors_.at(absoluteSector);
    pending.used = true;
    if (const auto key = ContinuationKey(pending.bytes)) {
        const auto sectors = continuations_.find(*key);
        if (sectors != continuations_.end())
            sectors->second.erase(absoluteSector);
    }
}

void CProfessionalFatRecovery::ParseKeepingTail(ParseInput input) {
    ParseDirectory(input);
    const auto tail = FindOpenTail(input.bytes);
    if (!tail)
        return;
    // Only the sector after a fragment or a cluster start continues it, so the oldest fragment
    // is the one least likely to be continued: it makes room.
    if (!Admit(fragments_.size(), kMaxFragments))
        fragments_.erase(fragments_.begin());
    PendingFragment fragment;
    fragment.checksum = tail->checksum;
    fragment.folder = input.folder;
    fragment.folderSector = input.folderSector;
    fragment.layout = input.layout;
    // Whole entries only, so that the joined bytes stay aligned.
    const size_t end = input.bytes.size() / kFatEntrySize * kFatEntrySize;
    fragment.bytes.assign(input.bytes.begin() + static_cast<std::ptrdiff_t>(tail->offset),
                          input.bytes.begin() + static_cast<std::ptrdiff_t>(end));
    fragment.tailSector = SectorOf(input, tail->offset);
    fragment.lastSector = input.pieces.back().sector;
    fragment.entries = tail->entries;
    fragments_.push_back(std::move(fragment));
}

uint64_t CProfessionalFatRecovery::SectorOf(const ParseInput& input, size_t offset) const {
    uint64_t sector = input.pieces.empty() ? 0 : input.pieces.front().sector;
    for (const Piece& piece : input.pieces) {
        if (piece.offset > offset)
            break;
        sector = piece.sector + (offset - piece.offset) / bytesPerSector_;
    }
    return sector;
}

bool CProfessionalFatRecovery::JoinFragment(std::span<const uint8_t> sector,
                                            uint64_t absoluteSector) {
    // The first entry is judged once for all fragments.
    const auto key = ContinuationKey(sector);
    if (!key)
        return false;
    for (auto it = fragments_.begin(); it != fragments_.end(); ++it) {
        if (!Continues(*key, it->checksum, it->entries))
            continue;
        // Only the sector right after the fragment, or with a layout the first sector of a
        // cluster (a folder's next cluster may lie anywhere): sectors of other folders stay apart.
        CurrentDirectory place;
        const bool startsCluster = PlaceUnder(it->layout, absoluteSector, &place) &&
                                   place.cluster >= 2 && place.firstSector == absoluteSector;
        if (absoluteSector != it->lastSector + 1 && !startsCluster)
            continue;
        PendingFragment fragment = std::move(*it);
        fragments_.erase(it);
        // The name went on into a further cluster of the folder: the sectors after this one
        // belong to that folder too.
        if (startsCluster)
            currentDirectory_ =
                CurrentDirectory{fragment.layout, fragment.folder, absoluteSector, place.endSector};
        std::vector<uint8_t> joined = std::move(fragment.bytes);
        const size_t tailBytes = joined.size();
        joined.insert(joined.end(), sector.begin(), sector.end());
        ParseInput input;
        input.bytes = joined;
        input.pieces = {{0, fragment.tailSector}, {tailBytes, absoluteSector}};
        input.layout = fragment.layout;
        input.folder = fragment.folder;
        input.folderSector = fragment.folderSector;
        ParseKeepingTail(std::move(input));
        if (startsCluster)
            NoteJoinedCluster(fragment.layout, fragment.folder, place.cluster);
        return true;
    }
    return false;
}

void CProfessionalFatRecovery::ParseDirectory(const ParseInput& input) {
    LongNameAssembler longName;
    LongNameRun run;
    uint32_t key = input.folder;
    const size_t count = input.bytes.size() / kFatEntrySize;
    for (size_t index = 0; index < count; ++index) {
        const FatEntry entry(input.bytes, index);
        if (entry.FirstByte() == 0)
            return;
        if (!IsPlausibleFatEntry(input.bytes, index)) {
            longName.Clear();
            continue;
        }
        if (entry.IsLongName()) {
            run.Add(entry, !longName.Pending());
            if (!longName.AddPart(entry))
                return;
            continue;
        }
        const bool isFolder = entry.IsDirectory();
        if (!isFolder && (entry.Attributes() & kFatAttrArchive) == 0)
            continue;  // a volume label; a pending long name stays pending
        const bool useLongName = longName.Pending() && run.Names(entry);
        std::string name = useLongName ? longName.Utf8() : ShortEntryName(entry, !isFolder);
        longName.Clear();
        const uint64_t sector = SectorOf(input, index * kFatEntrySize);
        if (isFolder)
            HandleFolderEntry(input, entry, std::move(name), sector, &key);
        else
            HandleFileEntry(input, entry, std::move(name), sector, key);
    }
}

void CProfessionalFatRecovery::HandleFolderEntry(const ParseInput& input, const FatEntry& entry,
                                                 std::string name, uint64_t sector, uint32_t* key) {
    if (name == ".") {
        if (entry.FirstCluster() >= 2)
            *key = entry.FirstCluster();
        return;
    }
    if (name == "..")
        return;
    const uint32_t cluster = EntryCluster(entry, name, true, input.layout);
    if (cluster < 2 || cluster == *key)
        return;
    if (!foundFolders_.count(cluster) && !Admit(foundFolders_.size(), kMaxFoundFolders))
        return;
    FoundFolder& folder = foundFolders_[cluster];
    folder.record = EntryRecord(volume_, entry, name, sector, outsideLiveTree_);
    folder.record.isFolder = 1;
    folder.record.contentOk = 1;
    folder.record.locator = cluster;
    folder.layout = input.layout;
    folder.parent = *key;
}

void CProfessionalFatRecovery::HandleFileEntry(const ParseInput& input, const FatEntry& entry,
                                               std::string name, uint64_t sector, uint32_t key) {
    FoundFile record = EntryRecord(volume_, entry, name, sector, outsideLiveTree_);
    record.locator = EntryCluster(entry, name, false, input.layout);
    record.size = entry.Size();
    if (input.layout != kNoLayout) {
        WriteFile(record, input.layout, key);
        return;
    }
    if (!Admit(pendingRecords_.size(), kMaxPendingRecords))
        return;
    pendingRecords_.push_back({false, record, key, input.folderSector});
}

uint32_t CProfessionalFatRecovery::EntryCluster(const FatEntry& entry, std::string_view name,
                                                bool isFolder, int layout) {
    const uint32_t cluster = entry.FirstCluster();
    // Only a FAT32 deletion clears the high half; on the own FAT12/16 volume there is none.
    const bool ownSmallFat = layout == 0 && ownBootValid_ && !ownIsFat32_;
    if (!entry.IsDeleted() || entry.ClusterHigh() != 0 || layout == kNoLayout || ownSmallFat)
        return cluster;
    bool hasDot = false;
    const std::string_view extension = ExtensionAfterLastDot(name, &hasDot);
    if (!isFolder && !hasDot)
        return cluster;
    const FatLayout& l = layouts_[static_cast<size_t>(layout)];
    const uint64_t end =
        std::min(volume_.source.sectorCount, volume_.partitionStart + volume_.sectorCount);
    for (uint32_t high = 0; high <= kMaxHighHalf; ++high) {
        const uint32_t candidate = (high << 16) | entry.ClusterLow();
        if (candidate < 2)
            continue;
        const uint64_t lba = FatLayoutClusterSector(l, candidate);
        if (lba >= end || !ReadSector(lba, &sector_))
            break;
        const bool accepted = isFolder
                                  ? StartsWithDotPair(sector_)
                                  : ContentMatchesExtension(sector_, extension, volume_.source,
                                                            static_cast<int>(bytesPerSector_), lba);
        if (accepted)
            return candidate;
    }
    return cluster;
}

}  // namespace torvane
