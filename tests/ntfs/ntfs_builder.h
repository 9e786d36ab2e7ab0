// Hand-made NTFS structures for the cases real tools do not produce on demand: single MFT records
// built attribute by attribute, and a small volume (boot sector, MFT, bitmap, data clusters)
// around them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/synthetic_image.h"

namespace torvane::testing {

// One run of a run list: `delta` from the previous run's first cluster; no delta = sparse.
struct DataRun {
    uint64_t length;
    std::optional<int64_t> delta;
};
std::vector<uint8_t> EncodeRunList(const std::vector<DataRun>& runs);

// An entry of an attribute list: the attribute `type` (unnamed) with `instance` lives in record
// `segment`.
struct ListEntry {
    uint32_t type;
    uint32_t segment;
    uint16_t instance = 0;
    uint64_t firstVcn = 0;
};
std::vector<uint8_t> EncodeAttributeList(const std::vector<ListEntry>& entries);

inline constexpr uint64_t kBuilderTime = 133'000'000'000'000'000ULL;

class MftRecordBuilder {
  public:
    MftRecordBuilder(uint32_t number, uint16_t flags, size_t recordSize = 1024);

    MftRecordBuilder& FileName(uint32_t parent, std::u16string_view name, uint8_t nameSpace = 1,
                               uint64_t realSize = 0);
    MftRecordBuilder& ResidentData(std::span<const uint8_t> value, uint16_t instance = 0);
    MftRecordBuilder& NonResidentData(const std::vector<DataRun>& runs, uint64_t dataSize,
                                      uint16_t instance = 0);
    MftRecordBuilder& AttributeList(const std::vector<ListEntry>& entries);
    MftRecordBuilder& NonResidentAttributeList(const std::vector<DataRun>& runs, uint64_t dataSize);
    // Any attribute, given whole (header included), for damaged cases.
    MftRecordBuilder& RawAttribute(std::span<const uint8_t> attribute);

    // The record as it lies on disk: end marker, bytes in use, and the update sequence applied
    // (the last word of every 512-byte stride moved into the array).
    std::vector<uint8_t> Build() const;

  private:
    MftRecordBuilder& Append(std::vector<uint8_t> attribute);
    uint32_t number_;
    uint16_t flags_;
    size_t recordSize_;
    std::vector<uint8_t> attributes_;
    uint16_t nextInstance_ = 0;
};

// An NTFS volume of 2048 clusters of 4096 bytes on 512-byte sectors: the MFT (64 records of
// 1 KiB) at cluster 4, the volume bitmap at cluster 20, with records 0 ($MFT), 5 (the root) and
// 6 ($Bitmap) in place. The bitmap marks clusters 0-99 used, 100-149 free and the rest used.
class SyntheticNtfs {
  public:
    static constexpr uint32_t kSectorSize = 512;
    static constexpr uint32_t kSectorsPerCluster = 8;
    static constexpr uint32_t kClusterSize = kSectorSize * kSectorsPerCluster;
    static constexpr uint64_t kClusters = 2048;
    static constexpr uint64_t kMftCluster = 4;
    static constexpr uint32_t kMftRecords = 64;
    static constexpr uint64_t kBitmapCluster = 20;
    static constexpr uint32_t kRecordSize = 1024;

    SyntheticNtfs();
    // A larger volume of the same layout: `clusters` clusters, an MFT of `mftRecords` records at
    // cluster 4 and the bitmap right behind it (every cluster marked used).
    SyntheticNtfs(uint64_t clusters, uint32_t mftRecords);
    // First cluster behind the MFT and the bitmap, free for file data.
    uint64_t FirstDataCluster() const { return bitmapCluster_ + bitmapClusters_; }
    void PutRecord(uint32_t number, const std::vector<uint8_t>& record);
    void PutBytes(uint64_t cluster, std::span<const uint8_t> data);
    uint64_t RecordOffset(uint32_t number) const;
    SyntheticImage& image() { return image_; }
    std::filesystem::path WriteTo(const std::filesystem::path& path) const;

  private:
    void Format(uint64_t clusters, uint32_t mftRecords, bool allUsed);
    SyntheticImage image_;
    uint64_t bitmapCluster_ = kBitmapCluster;
    uint64_t bitmapClusters_ = 1;
};

// Bytes that differ from cluster to cluster and position to position.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);

}  // namespace torvane::testing
