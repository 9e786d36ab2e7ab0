// Layouts of lost FAT data areas: solving one from two directory starts, placing clusters and
// sectors under the layouts known, and choosing one for a sector no directory start explains.
#include <algorithm>
#include <bit>
#include <limits>

#include "fat/professional_fat_recovery.h"

namespace torvane {
namespace {

// Sectors the FAT12/16 root folder is taken to span under a layout without a boot sector:
// 512 entries of 32 bytes in 512-byte sectors.
constexpr uint64_t kAssumedRootDirSectors = 32;
// Layouts kept at most: real disks give one per volume and cluster size.
constexpr size_t kMaxLayouts = 64;

bool IsClusterSizeInSectors(uint64_t value) {
    return value <= 128 && std::has_single_bit(value);
}

}  // namespace

std::optional<FatLayout> SolveFatLayout(uint32_t clusterA, uint64_t sectorA, uint32_t clusterB,
                                        uint64_t sectorB, uint64_t partitionStart) {
    if (clusterA == clusterB)
        return std::nullopt;
    // The larger cluster goes with the larger sector, whichever start each came from. When the
    // larger cluster lies at the smaller sector, no layout holds both starts: pairing them the
    // other way would give a layout that places neither.
    if ((clusterA > clusterB) != (sectorA > sectorB))
        return std::nullopt;
    const uint64_t highCluster = std::max(clusterA, clusterB);
    const uint64_t lowCluster = std::min(clusterA, clusterB);
    const uint64_t highSector = std::max(sectorA, sectorB);
    const uint64_t lowSector = std::min(sectorA, sectorB);
    const uint64_t clusterSpan = highCluster - lowCluster;
    const uint64_t sectorSpan = highSector - lowSector;
    if (sectorSpan % clusterSpan != 0)
        return std::nullopt;
    const uint64_t sectorsPerCluster = sectorSpan / clusterSpan;
    if (!IsClusterSizeInSectors(sectorsPerCluster))
        return std::nullopt;
    // base = lowSector - spc * (lowCluster - 2), kept out of negative numbers.
    uint64_t base = lowSector;
    if (lowCluster >= 2) {
        const uint64_t offset = sectorsPerCluster * (lowCluster - 2);
        if (offset > base)
            return std::nullopt;
        base -= offset;
    } else {
        base += sectorsPerCluster * (2 - lowCluster);
    }
    // The data area lies inside the partition, at a start the records can hold.
    if (base < partitionStart || base - partitionStart > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return FatLayout{static_cast<uint32_t>(sectorsPerCluster),
                     static_cast<uint32_t>(base - partitionStart), partitionStart};
}

uint64_t FatLayoutClusterSector(const FatLayout& layout, uint32_t cluster) {
    return layout.partitionStart + layout.dataStart +
           uint64_t{cluster - 2} * layout.sectorsPerCluster;
}

bool StartsWithDotPair(std::span<const uint8_t> sector) {
    return IsFatDotPair(sector, 0);
}

uint64_t CProfessionalFatRecovery::RootDirSectors(int layout) const {
    // The partition's own boot sector says how large its root folder is.
    if (layout == 0 && ownBootValid_)
        return ownRootDirSectors_;
    return kAssumedRootDirSectors;
}

bool CProfessionalFatRecovery::FolderSector(int layout, uint32_t cluster, uint64_t* sector) const {
    if (layout < 0 || static_cast<size_t>(layout) >= layouts_.size())
        return false;
    const FatLayout& l = layouts_[static_cast<size_t>(layout)];
    if (cluster >= 2) {
        *sector = FatLayoutClusterSector(l, cluster);
        return true;
    }
    const uint64_t rootSectors = RootDirSectors(layout);
    if (cluster != 0 || rootSectors == 0 || rootSectors > l.dataStart)
        return false;
    *sector = l.partitionStart + l.dataStart - rootSectors;
    return true;
}

bool CProfessionalFatRecovery::Places(const FatLayout& layout, uint32_t cluster,
                                      uint64_t sector) const {
    return cluster >= 2 && FatLayoutClusterSector(layout, cluster) == sector;
}

int CProfessionalFatRecovery::LayoutPlacing(uint32_t cluster, uint64_t sector) const {
    for (size_t i = 0; i < layouts_.size(); ++i) {
        if (Places(layouts_[i], cluster, sector))
            return static_cast<int>(i);
    }
    return kNoLayout;
}

bool CProfessionalFatRecovery::AddLayout(const FatLayout& layout) {
    if (std::find(layouts_.begin(), layouts_.end(), layout) != layouts_.end())
        return false;
    if (!Admit(layouts_.size(), kMaxLayouts))
        return false;
    layouts_.push_back(layout);
    return true;
}

int CProfessionalFatRecovery::ChooseLayoutFor(uint64_t sector) const {
    if (layouts_.empty())
        return kNoLayout;
    if (layouts_.size() < 2)
        return 0;
    int best = kNoLayout;
    uint64_t bestStart = 0;
    for (size_t i = ownBootValid_ ? 1 : 0; i < layouts_.size(); ++i) {
        const uint64_t start = layouts_[i].partitionStart + layouts_[i].dataStart;
        if (start <= sector && (best == kNoLayout || start > bestStart)) {
            best = static_cast<int>(i);
            bestStart = start;
        }
    }
    return best == kNoLayout ? 0 : best;
}

bool CProfessionalFatRecovery::PlaceUnder(int layout, uint64_t sector,
                                          CurrentDirectory* out) const {
    if (layout < 0 || static_cast<size_t>(layout) >= layouts_.size())
        return false;
    const FatLayout& l = layouts_[static_cast<size_t>(layout)];
    const uint64_t dataLba = l.partitionStart + l.dataStart;
    // The fixed root folder of FAT12/16 lies just before the data area.
    uint64_t rootLba = 0;
    if (sector < dataLba && FolderSector(layout, 0, &rootLba) && sector >= rootLba) {
        *out = {layout, 0, rootLba, dataLba};
        return true;
    }
    if (sector < dataLba || (sector - dataLba) % l.sectorsPerCluster != 0)
        return false;
    const uint64_t cluster = (sector - dataLba) / l.sectorsPerCluster + 2;
    if (cluster > std::numeric_limits<uint32_t>::max())
        return false;
    *out = {layout, static_cast<uint32_t>(cluster), sector, sector + l.sectorsPerCluster};
    return true;
}

bool CProfessionalFatRecovery::PlaceDirectorySector(uint64_t sector, CurrentDirectory* out) const {
    // Where layouts disagree, the one whose data area begins closest before the sector is the
    // volume the sector most likely belongs to.
    const int chosen = ChooseLayoutFor(sector);
    if (PlaceUnder(chosen, sector, out))
        return true;
    for (size_t i = 0; i < layouts_.size(); ++i) {
        if (static_cast<int>(i) != chosen && PlaceUnder(static_cast<int>(i), sector, out))
            return true;
    }
    return false;
}

bool CProfessionalFatRecovery::MayBelongToAnotherLayout(const CurrentDirectory& place) const {
    return ownBootValid_ && place.layout == 0 && place.cluster >= 2 &&
           place.cluster != rootCluster_;
}

}  // namespace torvane
