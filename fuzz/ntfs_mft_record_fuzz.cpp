// Any bytes, taken as one MFT record (1 KiB on a 512-byte-sector volume, 4 KiB when the input is
// that long), go through everything the NTFS engines do with a record: the fix-up, the attribute
// walk, the item facts, run lists, attribute lists and resident or non-resident data. The record
// sits in a small in-memory volume, copied to records 16 to 19 so that attribute lists find
// extension records; every read must stay inside the record or the volume.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "disk/sector_source.h"
#include "fuzz_support.h"
#include "ntfs/file_data.h"
#include "ntfs/file_record.h"
#include "ntfs/mft_record.h"
#include "ntfs/mft_volume.h"

namespace {

using namespace torvane;

constexpr uint64_t kMftCluster = 16;
constexpr uint64_t kMftRecords = 32;
constexpr uint64_t kVolumeBytes = 512 * 1024;
constexpr uint64_t kDataLimit = 1 << 20;

void Exercise(std::span<const uint8_t> input, uint32_t sectorSize) {
    NtfsGeometry g;
    g.bytesPerSector = sectorSize;
    g.sectorsPerRecord = sectorSize == 512 ? 2 : 1;
    g.recordSize = g.sectorsPerRecord * sectorSize;
    g.sectorsPerCluster = 1;
    g.mftCluster = kMftCluster;

    std::vector<uint8_t> record(g.recordSize, 0);
    std::copy_n(input.begin(), std::min<size_t>(input.size(), record.size()), record.begin());

    // The record alone: fix-up, walk, facts, run lists.
    std::vector<uint8_t> copy = record;
    ApplyFixups(copy, sectorSize);
    FileRecordInfo info;
    ReadFileRecordInfo(copy, &info);
    AttributeWalker walker(copy, AttributeChainEnd(copy));
    MftAttribute attribute;
    std::vector<MftExtent> extents;
    uint64_t sum = 0;
    while (walker.Next(&attribute)) {
        if (attribute.NonResident())
            DecodeRunList(attribute, &extents);
        for (uint8_t b : attribute.ResidentValueWithPadding())
            sum += b;
    }
    if (sum == 1)  // keeps the loop over the value from being dropped
        extents.clear();

    // The record inside a volume.
    std::vector<uint8_t> bytes(kVolumeBytes, 0);
    const uint64_t mftOffset = kMftCluster * sectorSize;
    for (uint64_t n = 16; n < 20; ++n)
        std::copy(record.begin(), record.end(), bytes.begin() + mftOffset + n * g.recordSize);
    SectorSource source;
    OpenMemorySource(std::make_unique<MemorySectorDevice>(std::move(bytes)), kVolumeBytes, &source);
    MftVolume volume;
    volume.Attach(&source, g, 0, kVolumeBytes / sectorSize);
    volume.SetMftExtents({{kMftRecords * g.recordSize / sectorSize, int64_t{kMftCluster}, false}});
    const uint64_t sector = volume.MftRecordToSector(16);

    std::vector<MftExtent> runs;
    fuzz::AnyResult(volume.FindAttributeRuns(sector, mft::kData, &runs));
    fuzz::AnyResult(volume.FindStreamRuns(sector, u"stream", &runs));
    std::vector<uint8_t> resident;
    if (ReadResidentData(volume, sector, {}, &resident) == 0 && resident.size() >= g.recordSize)
        std::abort();
    uint64_t size = 0;
    if (ReadDataSize(volume, sector, &size) == 0) {
        uint64_t delivered = 0;
        const uint64_t wanted = std::min(size, kDataLimit);
        fuzz::AnyResult(StreamNonResidentData(volume, sector, sectorSize, 0, wanted,
                                              [&](std::span<const uint8_t> piece, uint64_t) {
                                                  delivered += piece.size();
                                                  return 0;
                                              }));
        if (delivered > wanted)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    Exercise(input, size >= 4096 ? 4096 : 512);
    return 0;
}
