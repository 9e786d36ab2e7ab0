// The MFT primitives on hand-made records: run lists, fix-ups, the attribute walk, record
// sectors and the free-run search of the volume bitmap.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "ntfs/allocation_map.h"
#include "ntfs/mft_record.h"
#include "ntfs/mft_volume.h"
#include "ntfs/ntfs_builder.h"
#include "platform/binary.h"

namespace torvane::testing {
namespace {

// Checks the low-level MFT readers on records and byte arrays made in memory, without an engine or
// an image file. Records from the builder are in their on-disk form, so fix-ups are applied before
// the attributes are walked. Two helpers do this work: one walks the chain to the first attribute
// of a type, giving nothing if the walk ends or stops at damage, and the other goes from a list of
// runs through a record and back to decoded extents. Volume mapping, boot sector values and the
// bitmap search are tested on their own small inputs.
std::optional<MftAttribute> FirstAttribute(std::span<const uint8_t> record, uint32_t type) {
    AttributeWalker walker(record, AttributeChainEnd(record));
    MftAttribute attribute;
    while (walker.Next(&attribute))
        if (attribute.type == type)
            return attribute;
    return std::nullopt;
}

// Encodes the runs into a record, undoes the fix-ups and decodes the data attribute again, so
// encoder and decoder are tested together. A missing attribute is reported by EXPECT, since ASSERT
// cannot be used in a function that returns a value; the result is then empty.
std::vector<MftExtent> DecodeRecordRuns(const std::vector<DataRun>& runs) {
    std::vector<uint8_t> record = MftRecordBuilder(20, 0).NonResidentData(runs, 4096).Build();
    ApplyFixups(record, 512);
    const auto attribute = FirstAttribute(record, mft::kData);
    EXPECT_TRUE(attribute.has_value());
    std::vector<MftExtent> extents;
    if (attribute)
        DecodeRunList(*attribute, &extents);
    return extents;
}

TEST(RunListTest, DecodesRunsWithSignedDeltasAndMarksSparseRuns) {
    // An extent keeps its length, its offset from the run before and the sparse mark, not an
    // absolute cluster. Here the runs start at 100, at 100 - 50 = 50 and at 50 + 70000 = 70050.
    EXPECT_EQ(DecodeRecordRuns({{4, 100}, {2, -50}, {300, 70000}}),
              (std::vector<MftExtent>{{4, 100, false}, {2, -50, false}, {300, 70000, false}}));
    // A sparse run keeps the running sum where it was and says it has no clusters.
    EXPECT_EQ(DecodeRecordRuns({{4, 100}, {3, std::nullopt}, {2, 10}}),
              (std::vector<MftExtent>{{4, 100, false}, {3, 0, true}, {2, 10, false}}));
}

TEST(RunListTest, ARunListLongerThanASectorIsDecodedWhole) {
    std::vector<DataRun> runs(200, DataRun{1, 3});
    // Each run takes three bytes, one each for header, length and offset, so 200 runs need 600
    // bytes.
    ASSERT_GT(EncodeRunList(runs).size(), 512u);
    const std::vector<MftExtent> extents = DecodeRecordRuns(runs);
    ASSERT_EQ(extents.size(), 200u);
    // The last run starts at the sum of all offsets, 200 * 3.
    EXPECT_EQ(LastCluster(extents), 600);
}

TEST(RunListTest, StopsAtRunsThatLeaveTheAttributeOrHaveOversizedFields) {
    struct Case {
        const char* what;
        std::vector<uint8_t> runs;
        size_t expected;
    };
    // The low half of a header byte is the size of the length field, the high half that of the
    // offset field. So 0x11 0x04 0x10 is a good run of 4 clusters at offset 16. The 0x21 after it
    // needs three more bytes and finds one. In 0x08 the length takes 8 bytes, in 0x81 the offset
    // does, and both are refused. Runs decoded before the stop still count.
    const Case cases[] = {
        {"run cut by the attribute's end", {0x11, 0x04, 0x10, 0x21, 0x01}, 1},
        {"length field of 8 bytes", {0x11, 0x04, 0x10, 0x08, 1, 2, 3, 4, 5, 6, 7, 8}, 1},
        {"offset field of 8 bytes", {0x81, 0x04, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"end marker", {0x00, 0x11, 0x04, 0x10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> attribute(0x40, 0);
        // The runs are appended right after a blank header of 0x40 bytes, which is where this
        // offset points.
        StoreLe16(attribute, mft::kAttrRunListOffset, 0x40);
        attribute.insert(attribute.end(), c.runs.begin(), c.runs.end());
        std::vector<MftExtent> extents;
        EXPECT_EQ(DecodeRunList(attribute, &extents), c.expected);
    }
    // A run-list offset at or past the attribute's end decodes nothing.
    std::vector<uint8_t> attribute(0x40, 0);
    StoreLe16(attribute, mft::kAttrRunListOffset, 0x40);
    std::vector<MftExtent> extents;
    EXPECT_EQ(DecodeRunList(attribute, &extents), 0u);
}

TEST(RunListTest, ALaterPieceIsRebasedOntoTheRunsBeforeIt) {
    // Each piece of a split attribute starts counting from cluster 0.
    std::vector<MftExtent> extents = DecodeRecordRuns({{2, 100}});
    std::vector<uint8_t> second = MftRecordBuilder(21, 0).NonResidentData({{3, 500}}, 4096).Build();
    ApplyFixups(second, 512);
    // The extents go in already holding the first piece, which ends its sum at 100. The new run is
    // at cluster 500, so its offset is stored as 500 - 100 = 400 and the sum over both pieces is
    // right.
    DecodeRunList(*FirstAttribute(second, mft::kData), &extents);
    EXPECT_EQ(extents, (std::vector<MftExtent>{{2, 100, false}, {3, 400, false}}));
    EXPECT_EQ(LastCluster(extents), 500);
}

TEST(FixupTest, RestoresEveryStrideOfA4096ByteRecord) {
    std::vector<uint8_t> value = PatternBytes(3500, 7);
    std::vector<uint8_t> record =
        MftRecordBuilder(30, 1, 4096).FileName(5, u"x").ResidentData(value).Build();
    // On disk every 512-byte stride ends in the sequence number, not in the data.
    EXPECT_EQ(LoadLe16(record, 1022), 0x5A5A);
    // The sector size passed is 4096, yet the fix-ups still go by 512 bytes. The value spans
    // several such strides, so one that was left out would keep the sequence number inside the
    // data.
    ApplyFixups(record, 4096);
    const auto data = FirstAttribute(record, mft::kData);
    ASSERT_TRUE(data);
    const std::span<const uint8_t> restored = data->ResidentValue();
    // The four-iterator form compares the lengths as well, so padding or a cut value would fail.
    EXPECT_TRUE(std::equal(restored.begin(), restored.end(), value.begin(), value.end()));
}

TEST(FixupTest, FallsBackToOneWordPerSectorWhenTheHeaderArrayDoesNotFit) {
    std::vector<uint8_t> record(1024, 0);
    StoreLe16(record, mft::kUpdateSequenceOffset, 0x3FF);  // the array would leave the record
    StoreLe16(record, mft::kUpdateSequenceCount, 3);
    // With the header's array unusable, the words are taken from 0x32 onwards, one for each
    // 512-byte sector: the first goes to offset 510 and the second to 1022.
    StoreLe16(record, 0x32, 0x1111);
    StoreLe16(record, 0x34, 0x2222);
    ApplyFixups(record, 512);
    EXPECT_EQ(LoadLe16(record, 510), 0x1111);
    EXPECT_EQ(LoadLe16(record, 1022), 0x2222);
}

TEST(AttributeWalkerTest, StopsAsDamageAtAttributesThatLeaveTheRecord) {
    std::vector<uint8_t> good = MftRecordBuilder(30, 1).FileName(5, u"a").Build();
    ApplyFixups(good, 512);
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        bool chainValid;
    };
    // The first attribute starts at 0x38 and its length field is 4 bytes further on. The first two
    // cases damage that attribute and leave the chain's limits intact; the last two break the
    // limits in the record header.
    const Case cases[] = {
        {"attribute length past the record", 0x38 + 4, 5000, true},
        {"attribute length below a header", 0x38 + 4, 8, true},
        {"first attribute past the bytes in use", mft::kFirstAttributeOffset, 0x3F0, false},
        {"bytes in use past the record", mft::kBytesInUseOffset, 4000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record = good;
        if (c.offset == mft::kFirstAttributeOffset)
            StoreLe16(record, c.offset, static_cast<uint16_t>(c.value));
        else
            StoreLe32(record, c.offset, c.value);
        const size_t end = AttributeChainEnd(record);
        // An end of 0 is how AttributeChainEnd says that the header's limits do not fit.
        EXPECT_EQ(end != 0, c.chainValid);
        AttributeWalker walker(record, end);
        MftAttribute attribute;
        EXPECT_FALSE(walker.Next(&attribute));
        // The walker reports damage only for an attribute it tried to read. With an end of 0 it
        // has nothing to walk and simply yields none, so callers have to check the end as well.
        EXPECT_EQ(walker.damaged(), c.chainValid);
    }
}

TEST(MftVolumeTest, MapsRecordNumbersThroughTheMftRunsAndRefusesReadsOutsideTheVolume) {
    // The image has 2048 sectors while the volume covers sectors 100 to 1099. The refused reads
    // below would fit in the image, so it is the volume's limits that stop them.
    SyntheticImage image(1 << 20);
    SectorSource source = image.ToSource();
    NtfsGeometry g;
    g.sectorsPerCluster = 8;
    MftVolume volume;
    volume.Attach(&source, g, 100, 1000);
    // Two runs of 2 clusters: records 0-7 at cluster 10, records 8-15 at cluster 50.
    volume.SetMftExtents({{2, 10, false}, {2, 40, false}});
    // A record takes two sectors and a cluster of 8 sectors holds four. Record 0 is at 100 + 10 *
    // 8, record 7 is 14 sectors further, and record 8 opens the second run at cluster 10 + 40 =
    // 50, or 100 + 400.
    EXPECT_EQ(volume.MftRecordToSector(0), 100u + 80);
    EXPECT_EQ(volume.MftRecordToSector(7), 100u + 80 + 14);
    EXPECT_EQ(volume.MftRecordToSector(8), 100u + 400);
    // Outside the MFT: the volume's first sector, which never holds a record.
    EXPECT_EQ(volume.MftRecordToSector(16), 100u);
    EXPECT_EQ(volume.MftRecordToSector(uint64_t{1} << 62), 100u);

    std::vector<uint8_t> buffer(4096);
    uint64_t got = 0;
    EXPECT_EQ(volume.ReadVolumeSectors(1099, 1, buffer, &got), 0);
    EXPECT_EQ(volume.ReadVolumeSectors(1099, 2, buffer, &got), 87);
    EXPECT_EQ(volume.ReadVolumeSectors(99, 1, buffer, &got), 87);
    // Start plus count wraps round to 0 here, so a check that only compared the sum with the
    // volume's end would let it through.
    EXPECT_EQ(volume.ReadVolumeSectors(~uint64_t{0}, 1, buffer, &got), 87);
}

TEST(BootSectorTest, TakesTheGeometryOrRefusesUnsupportedValues) {
    struct Case {
        uint16_t bytesPerSector;
        uint8_t sectorsPerCluster;
        ErrorCode expected;
        uint32_t recordSize;
    };
    const Case cases[] = {
        {512, 8, 0, 1024},    {4096, 1, 0, 4096}, {0, 8, 0, 1024},  // 0 stands for 512
        {1000, 8, 87, 0},     {8192, 1, 87, 0},   {256, 8, 87, 0},
        {512, 0, 87, 0},      {512, 0x81, 87, 0}, {512, 0xF4, 87, 0},  // negative as a signed byte
        {512, 0x80, 0, 1024},  // 128 sectors: 64 KiB clusters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bytesPerSector << " " << int{c.sectorsPerCluster});
        std::vector<uint8_t> boot(512, 0);
        // Offset 0x0B holds the bytes per sector, 0x0D the sectors per cluster and 0x30 the first
        // cluster of the MFT. The other bytes stay 0, including the record size, and the expected
        // sizes show what is used then.
        StoreLe16(boot, 0x0B, c.bytesPerSector);
        boot[0x0D] = c.sectorsPerCluster;
        StoreLe64(boot, 0x30, 4);
        NtfsGeometry g;
        ASSERT_EQ(ParseNtfsBootSector(boot, &g), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(g.recordSize, c.recordSize);
            EXPECT_EQ(g.sectorsPerCluster, c.sectorsPerCluster);
            // For the row with 0 bytes per sector this also proves that 512 was put in its place,
            // as a product with 0 could not be 1024.
            EXPECT_EQ(g.sectorsPerRecord * g.bytesPerSector, g.recordSize);
        }
    }
}

TEST(AllocationMapTest, FindsTheFreeRunKeepingTheOffsetInsideTheCluster) {
    std::vector<uint8_t> map(40, 0xFF);  // 320 clusters
    // A set bit is a used cluster and the lowest bit comes first: cluster 100 is bit 4 of byte 12.
    // Clearing bits 100 to 149 leaves 50 free clusters, which is 400 sectors from sector 800.
    for (int c = 100; c < 150; ++c)
        map[c / 8] &= static_cast<uint8_t>(~(1 << (c % 8)));
    struct Case {
        uint64_t from;
        uint64_t position;
        uint64_t length;
    };
    const Case cases[] = {
        {0, 800, 400},      // clusters 100-149 of 8 sectors
        {1200, 1200, 0},    // no free cluster after the run: the position stays
        {5000, 5000, 0},    // beyond the map
        {99999, 10000, 0},  // beyond the volume: moved to its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        uint64_t position = c.from;
        // Starts at a value that no case expects, so the search has to write a length even when it
        // finds nothing.
        uint64_t length = 99;
        NextFreeRun(map, 8, 10000, &position, &length);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(length, c.length);
    }
    // The run is cut at the volume's end.
    uint64_t position = 0;
    uint64_t length = 0;
    // The free run would reach sector 1200, but the volume ends at 1000, which leaves 200 sectors.
    NextFreeRun(map, 8, 1000, &position, &length);
    EXPECT_EQ(position, 800u);
    EXPECT_EQ(length, 200u);
}

}  // namespace
}  // namespace torvane::testing
