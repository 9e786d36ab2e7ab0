// Records of the lost-directory engine: files written under their folder once a layout places
// them, where each folder hangs (found through the ".." entries on disk), and the folder records
// written at the end of the search.
#include <algorithm>
#include <cstdio>

#include "engine/file_types.h"
#include "fat/professional_fat_recovery.h"
#include "signature/signature.h"

namespace torvane {
namespace {

// Folder levels climbed at most; a deeper chain is treated as broken.
constexpr size_t kMaxFolderDepth = 1024;
constexpr size_t kMaxNeededFolders = 262144;
// Remembered folder places; past this the memory starts over.
constexpr size_t kMaxPlaces = 1u << 18;

}  // namespace

bool CProfessionalFatRecovery::ReadSector(uint64_t lba, std::vector<uint8_t>* out) {
    out->resize(bytesPerSector_);
    uint64_t got = 0;
    return ReadSectors(1, volume_.source, *out, lba, bytesPerSector_, &got) == err::kSuccess;
}

uint32_t CProfessionalFatRecovery::ContentCheck(const FoundFile& record, int layout) {
    bool hasDot = false;
    const std::string_view extension = ExtensionAfterLastDot(record.Name(), &hasDot);
    if (!hasDot || record.locator < 2)
        return 1;
    const uint64_t lba =
        FatLayoutClusterSector(layouts_[static_cast<size_t>(layout)], record.locator);
    if (!ReadSector(lba, &sector_))
        return 1;
    return ContentMatchesExtension(sector_, extension, volume_.source,
                                   static_cast<int>(bytesPerSector_), lba)
               ? 1
               : 0;
}

void CProfessionalFatRecovery::WriteFile(FoundFile record, int layout, uint32_t parent) {
    const FatLayout& l = layouts_[static_cast<size_t>(layout)];
    record.clusterSize = l.sectorsPerCluster * bytesPerSector_;
    record.dataStart = l.dataStart;
    record.partitionStart = l.partitionStart;
    record.contentOk = ContentCheck(record, layout);
    if (!store_ || store_->Append(&record) != err::kSuccess)
        return;
    store_->Relate(KeyOf(parent, layout), static_cast<int32_t>(record.recordNumber),
                   record.locator);
    NoteNeededFolders(parent, layout, record.entrySector);
}

void CProfessionalFatRecovery::AssignPendingRecords() {
    if (pendingRecordsDone_ == pendingRecords_.size())
        return;
    for (PendingRecord& pending : pendingRecords_) {
        if (pending.done)
            continue;
        const int layout = LayoutPlacing(pending.parent, pending.folderSector);
        if (layout == kNoLayout)
            continue;
        pending.done = true;
        ++pendingRecordsDone_;
        WriteFile(pending.record, layout, pending.parent);
    }
}

CProfessionalFatRecovery::FolderPlace CProfessionalFatRecovery::PlaceOf(uint32_t cluster,
                                                                        int layout) {
    if (places_.size() >= kMaxPlaces)
        places_.clear();
    // Climb through the ".." entries until a folder whose place is known, the root, or a
    // folder that cannot be followed further; then set the places on the way back down.
    std::vector<std::pair<uint32_t, uint32_t>> path;  // folder, its parent
    uint32_t current = cluster;
    FolderPlace base;
    while (true) {
        if (const auto known = places_.find({layout, current}); known != places_.end()) {
            base = known->second;
            break;
        }
        if (current == 0) {
            base = {true, 0, 0};
            places_[{layout, current}] = base;
            break;
        }
        uint64_t lba = 0;
        const bool opens = FolderSector(layout, current, &lba) && ReadSector(lba, &sector_) &&
                           StartsWithDotPair(sector_);
        if (!opens) {
            // The FAT32 root has no "." and ".."; any other folder whose start is gone or was
            // never found hangs directly under the root, where it can be seen.
            base = current == rootCluster_ ? FolderPlace{true, 0, 0} : FolderPlace{false, 0, 1};
            places_[{layout, current}] = base;
            break;
        }
        const uint32_t parent = FatEntry(sector_, 1).FirstCluster();
        const bool loops =
            parent == current || path.size() >= kMaxFolderDepth ||
            std::any_of(path.begin(), path.end(), [&](const auto& p) { return p.first == parent; });
        if (loops) {
            base = {false, 0, 1};
            places_[{layout, current}] = base;
            break;
        }
        path.emplace_back(current, parent);
        current = parent;
    }
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        const FolderPlace place{false, step->second, base.depth + 1};
        places_[{layout, step->first}] = place;
        base = place;
    }
    return base;
}

RelationKey CProfessionalFatRecovery::KeyOf(uint32_t cluster, int layout) {
    const uint32_t folder = FolderContinued(cluster, layout);
    const FolderPlace place = PlaceOf(folder, layout);
    if (place.isRoot)
        return MakeRelationKey(0, 0);
    return MakeRelationKey(folder, place.depth);
}

void CProfessionalFatRecovery::NoteNeededFolders(uint32_t folder, int layout, uint64_t sector) {
    uint32_t current = FolderContinued(folder, layout);
    for (size_t step = 0; step < kMaxFolderDepth; ++step) {
        const FolderPlace place = PlaceOf(current, layout);
        // A folder noted before has its ancestors noted too.
        if (place.isRoot || neededFolders_.count(current) != 0)
            return;
        if (!Admit(neededFolders_.size(), kMaxNeededFolders))
            return;
        neededFolders_[current] = {layout, sector};
        if (place.parent == 0)
            return;
        current = place.parent;
    }
}

void CProfessionalFatRecovery::WriteFolders() {
    if (!store_)
        return;
    for (const auto& [cluster, need] : neededFolders_) {
        const int layout = need.first;
        const FolderPlace place = PlaceOf(cluster, layout);
        if (place.isRoot)
            continue;
        FoundFile record;
        const auto found = foundFolders_.find(cluster);
        if (found != foundFolders_.end()) {
            record = found->second.record;
            const int own = found->second.layout != kNoLayout ? found->second.layout : layout;
            const FatLayout& l = layouts_[static_cast<size_t>(own)];
            record.clusterSize = l.sectorsPerCluster * bytesPerSector_;
            record.dataStart = l.dataStart;
            record.partitionStart = l.partitionStart;
        } else {
            // Its own entry was never found: a placeholder named after its cluster.
            record.driveLetter = volume_.driveLetter;
            record.engineKind = engine_kind::kProfessionalFat;
            record.isFolder = 1;
            record.locator = cluster;
            record.clusterSize = kPlaceholderClusterSize;
            record.partitionStart = layouts_[static_cast<size_t>(layout)].partitionStart;
            record.entrySector = need.second;
            record.isDeleted = outsideLiveTree_ ? 1 : 0;
            char name[32];
            std::snprintf(name, sizeof name, "LostFolder%u", cluster);
            record.SetName(name);
        }
        record.contentOk = 1;
        if (store_->Append(&record) != err::kSuccess)
            return;
        store_->Relate(KeyOf(place.parent, layout), static_cast<int32_t>(record.recordNumber),
                       cluster, record.Name());
    }
}

}  // namespace torvane
