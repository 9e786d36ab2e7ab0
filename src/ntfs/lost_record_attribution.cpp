// The lost-record engine's arithmetic: which sectors may start a file record, the cluster size
// estimates, and which known MFT a record found at some sector belongs to.
#include <algorithm>

#include "ntfs/professional_ntfs_recovery.h"
#include "platform/binary.h"

namespace torvane {
namespace {

constexpr size_t kBytesAllocatedOffset = 0x1C;
constexpr size_t kSequenceNumberOffset = 0x30;
constexpr size_t kFirstStrideEnd = 0x1FE;
constexpr size_t kAllocatedSizeOffset = 0x28;
// Clusters of real NTFS volumes are at most 2 MiB: a larger estimate comes from damage and
// would throw every later conversion off.
constexpr uint64_t kLargestClusterBytes = 2ULL << 20;

}  // namespace

// Gives 1024 for 512-byte sectors and 4096 for 4096-byte sectors.
int MftRecordBytes(int bytesPerSector) {
    return bytesPerSector <= 512 ? 2 * bytesPerSector : bytesPerSector;
}

// Works on the raw sector, before ApplyFixups: on disk the last word of the first stride still
// holds the sequence number stored at 0x30, and the fix-up replaces that word.
bool IsMftRecordCandidate(std::span<const uint8_t> sector, int bytesPerSector) {
    if (!Fits(sector, 0, kFirstStrideEnd + 2) || !HasFileSignature(sector))
        return false;
    const auto recordBytes = static_cast<uint32_t>(MftRecordBytes(bytesPerSector));
    return LoadLe32(sector, mft::kBytesInUseOffset) <= recordBytes &&
           LoadLe32(sector, kBytesAllocatedOffset) == recordBytes &&
           LoadLe16(sector, kSequenceNumberOffset) == LoadLe16(sector, kFirstStrideEnd);
}

bool IsMftDirectoryRecord(std::span<const uint8_t> sector) {
    return (RecordFlags(sector) & mft::kFlagDirectory) != 0;
}

// The result is in sectors per cluster. The limits grow with the sector size: 1024 MiB gives 2
// with 512-byte sectors, but 1 with 4096-byte sectors, where the limit for 1 is 4096 MiB.
int InitialClusterGuess(uint64_t sectorCount, int bytesPerSector) {
    const double sizeMiB = static_cast<double>(sectorCount) * bytesPerSector / 1048576.0;
    const double d = bytesPerSector / 512.0;
    if (sizeMiB <= 7 * d)
        return 8;
    if (sizeMiB <= 512 * d)
        return 1;
    if (sizeMiB <= 1024 * d)
        return 2;
    if (sizeMiB <= 2048 * d)
        return 4;
    return 8;
}

// Sector arithmetic wraps (unsigned) so that hostile run deltas give wrong sectors, never
// undefined behaviour; the reads bounds-check whatever comes out.
MftAttribution AttributeRecord(const std::map<uint64_t, std::vector<MftExtent>>& mftMap,
                               uint32_t number, uint64_t sector, int clusterGuess,
                               int sectorsPerRecord, uint64_t enginePartitionStart) {
    // At least 1, since the fallback at the end divides by it.
    const auto guess = static_cast<uint64_t>(std::max(clusterGuess, 1));
    // The record's distance in sectors from the start of its MFT: record 50 at 2 sectors per
    // record gives 100.
    const uint64_t v = static_cast<uint64_t>(number) * static_cast<uint64_t>(sectorsPerRecord);
    MftAttribution result;
    for (const auto& [key, extents] : mftMap) {
        if (extents.empty())
            continue;
        uint64_t start = 0;
        uint64_t abs = 0;
        for (const MftExtent& e : extents) {
            abs += static_cast<uint64_t>(e.delta) * guess;
            const uint64_t length = SaturatingProduct(e.length, guess);
            if (v >= start && v - start < length) {
                const uint64_t firstOffset = static_cast<uint64_t>(extents[0].delta) * guess;
                // The key is the sector of the MFT's record 0, so key minus first offset is the
                // partition start. With guess 8, key 2080 and runs of 10 clusters at deltas 4 and
                // 100, the start is 2048. Offset 100 lies 20 sectors into the second run, whose
                // first sector is 104 * 8 = 832, so the record must be at 2048 + 832 + 20 = 2900.
                if (key - firstOffset + abs + (v - start) == sector) {
                    result.owned = true;
                    // With a first offset of 0 the key says nothing about where the partition
                    // begins, so the engine's own start is used.
                    result.partitionStart =
                        firstOffset == 0 ? enginePartitionStart : key - firstOffset;
                    result.extents = extents;
                    return result;
                }
                // The run that covers the offset lies elsewhere, so this MFT is ruled out.
                break;
            }
            // A saturated length can make the sum wrap; the maximum keeps `start` from moving
            // backwards.
            start = std::max(start, start + length);
        }
    }
    // An MFT never met: taken to be one unbounded run ending at this record's place.
    const int64_t before = static_cast<int64_t>(sector - v - enginePartitionStart);
    result.partitionStart = enginePartitionStart;
    // Length 0 marks the run as unbounded for MapRecordThroughExtents. Record 100 at sector 10248,
    // with 2 sectors per record, partition start 2048 and guess 8, gives 8000 / 8 = cluster 1000.
    result.extents = {MftExtent{0, before / static_cast<int64_t>(guess), false}};
    return result;
}

// The result is relative to the partition start. It is 0 when no run covers the record.
uint64_t MapRecordThroughExtents(uint32_t number, int sectorsPerRecord,
                                 const std::vector<MftExtent>& extents,
                                 uint64_t sectorsPerCluster) {
    const uint64_t v = static_cast<uint64_t>(number) * static_cast<uint64_t>(sectorsPerRecord);
    uint64_t start = 0;
    uint64_t abs = 0;
    for (const MftExtent& e : extents) {
        abs += static_cast<uint64_t>(e.delta) * sectorsPerCluster;
        if (e.length == 0)
            return v + abs;
        const uint64_t length = SaturatingProduct(e.length, sectorsPerCluster);
        if (v >= start && v - start < length)
            return v - start + abs;
        start = std::max(start, start + length);
    }
    return 0;
}

int ClusterGuessFromRecord(std::span<const uint8_t> record, int recordSize, int bytesPerSector) {
    const std::span<const uint8_t> bounded =
        record.first(std::min(record.size(), static_cast<size_t>(std::max(recordSize, 0))));
    // Bounded by the record size rather than the bytes-in-use field, so the walk normally ends at
    // the end marker.
    AttributeWalker walker(bounded, bounded.size());
    MftAttribute attribute;
    while (walker.Next(&attribute)) {
        // With an attribute list the runs here may be just a part of the file's, while the
        // allocated size covers the whole, so their ratio would mislead.
        if (attribute.type == mft::kAttributeList)
            return 0;
        if (attribute.type != mft::kData)
            continue;
        if (!attribute.NonResident() || !Fits(attribute.bytes, kAllocatedSizeOffset, 8))
            return 0;
        const uint64_t allocated = LoadLe64(attribute.bytes, kAllocatedSizeOffset);
        std::vector<MftExtent> runs;
        DecodeRunList(attribute, &runs);
        uint64_t total = 0;
        for (const MftExtent& e : runs)
            total = std::max(total, total + e.length);
        if (total == 0 || bytesPerSector <= 0)
            return 0;
        // Allocated sectors divided by clusters: 40960 bytes in 512-byte sectors are 80 sectors,
        // and over 10 clusters that gives 8.
        const uint64_t guess = allocated / static_cast<uint64_t>(bytesPerSector) / total;
        // The product cannot overflow, as it is at most `allocated`, and the limit also makes the
        // cast to int fit.
        if (guess == 0 || guess * static_cast<uint64_t>(bytesPerSector) > kLargestClusterBytes)
            return 0;
        return static_cast<int>(guess);
    }
    return 0;
}

}  // namespace torvane
