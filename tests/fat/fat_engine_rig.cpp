/*
 * Lays out a small FAT16 volume in memory and runs the engine over it. The constructor writes the
 * boot sector and reserved FAT entries; chained calls then place directory entries, links and
 * data. Nothing ties these together, so a test must set cluster chains itself with SetFat before
 * calling ScanImage.
 */
#include "fat_engine_rig.h"

#include "platform/time.h"

namespace torvane::testing {

uint64_t LocalFileTime(int64_t unixSeconds) {
    FileTime out = 0;
    SystemTimeToFileTime(LocalTimeOf(unixSeconds), &out);
    return out;
}

Fat16Builder::Fat16Builder() : image(uint64_t{kSectors} * 512) {
    const uint8_t jump[] = {0xEB, 0x3C, 0x90};
    image.Put(0, jump).PutText(3, "MSWIN4.1");
    // These fields must agree with the header's constants: root at 1 + 32 = 33, data at 33 + 32 =
    // 65. The 8127 clusters left exceed FAT12's limit of 4084.
    image.PutLe16(0x0B, 512).PutU8(0x0D, 1).PutLe16(0x0E, 1).PutU8(0x10, 1);
    image.PutLe16(0x11, 512).PutLe16(0x13, kSectors).PutU8(0x15, 0xF8).PutLe16(0x16, 32);
    image.PutText(0x36, "FAT16   ").PutU8(0x1FE, 0x55).PutU8(0x1FF, 0xAA);
    SetFat(0, 0xFFF8).SetFat(1, 0xFFFF);
}

Fat16Builder& Fat16Builder::SetFat(uint32_t cluster, uint16_t value) {
    // Two bytes per entry: cluster 3 lands at 512 + 6 = 518.
    image.PutLe16(kFatLba * 512 + uint64_t{cluster} * 2, value);
    return *this;
}

Fat16Builder& Fat16Builder::RootEntry(size_t index, const FatEntryBuilder& entry) {
    image.Put(kRootLba * 512 + index * 32, entry.bytes());
    return *this;
}

Fat16Builder& Fat16Builder::ClusterEntry(uint32_t cluster, size_t index,
                                         const FatEntryBuilder& entry) {
    image.Put(ClusterOffset(cluster) + index * 32, entry.bytes());
    return *this;
}

Fat16Builder& Fat16Builder::DotEntries(uint32_t cluster, uint16_t parent) {
    ClusterEntry(cluster, 0, FolderEntry(".          ", static_cast<uint16_t>(cluster)));
    // By FAT convention, parent 0 means the root.
    return ClusterEntry(cluster, 1, FolderEntry("..         ", parent));
}

Fat16Builder& Fat16Builder::FillCluster(uint32_t cluster, uint8_t value) {
    const std::vector<uint8_t> bytes(512, value);
    image.Put(ClusterOffset(cluster), bytes);
    return *this;
}

FatEntryBuilder FolderEntry(std::string_view shortName, uint16_t cluster) {
    return FatEntryBuilder().Name(shortName).Attributes(0x10).Cluster(0, cluster).Size(0);
}

FatEntryBuilder FileEntry(std::string_view shortName, uint16_t cluster, uint32_t size) {
    // Attributes and times keep the builder's defaults.
    return FatEntryBuilder().Name(shortName).Cluster(0, cluster).Size(size);
}

ErrorCode ScanImage(FatEngineRig& rig, const SyntheticImage& image) {
    // A failed open returns its code without scanning.
    if (const ErrorCode rc = rig.engine.OpenSource(image.ToSource(), 0, image.size() / 512, 'T'))
        return rc;
    return rig.engine.Scan("");
}

}  // namespace torvane::testing
