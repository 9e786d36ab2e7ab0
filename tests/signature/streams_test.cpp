// Transport streams and AVCHD streams: recognised only at their start, measured by their
// packets, remembered in the range list; TS and MTS modes as identification leaves them.
#include <gtest/gtest.h>

#include "carving_fixture.h"

namespace torvane {
namespace {

using testing::ByteList;
using testing::CarvingTest;
using testing::Measured;
using testing::SyntheticImage;

constexpr uint64_t kSector = 512;

void PutTransportStream(SyntheticImage& image, uint64_t lba, uint64_t packets) {
    for (uint64_t k = 0; k < packets; ++k)
        image.Put(lba * kSector + k * 188, ByteList({0x47, 0x40, 0x00, 0x11}));
}

class Streams : public CarvingTest {};

TEST_F(Streams, TransportStreamEndsAtTheFirstPacketWithoutSyncAndIsRemembered) {
    SyntheticImage image(200 * kSector);
    PutTransportStream(image, 10, 100);
    Measured m = MeasureAt(image, 10);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.name, "10.ts");
    EXPECT_EQ(m.length, 100 * 188u);
    EXPECT_TRUE(Context().tsMode);
    ASSERT_EQ(Context().transportStreams.size(), 1u);
    EXPECT_EQ(Context().transportStreams[0].first, 10u);
    EXPECT_EQ(Context().transportStreams[0].last, 46u);  // 37 sectors
    // The same start again lies inside a measured stream.
    EXPECT_EQ(MeasureAt(image, 10).result, 87);
    Context().ClearTransportStreams();
    EXPECT_EQ(MeasureAt(image, 10).result, 0);
}

TEST_F(Streams, TsModeRefusesASectorThatContinuesAStream) {
    // Sector 47 of a stream starts on the packet grid (47 * 512 = 128 * 188); the sector
    // before it has a sync byte at 512 - 188.
    SyntheticImage image(900 * kSector);
    PutTransportStream(image, 100, 2000);
    EXPECT_EQ(MeasureAt(image, 147).result, 87);
    EXPECT_TRUE(Context().tsMode);
    Context().tsMode = false;  // as after a picture was matched
    const Measured m = MeasureAt(image, 147);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.type, 20);
    // The stream's own packets are no boundaries: the whole rest of it is measured.
    EXPECT_EQ(m.length, 2000 * 188u - 47 * kSector);
}

TEST_F(Streams, TransportStreamNeedsItsLookAheadToBeReadable) {
    SyntheticImage image(20 * kSector);
    PutTransportStream(image, 17, 8);  // the 4096 bytes to look at pass the end
    EXPECT_EQ(MeasureAt(image, 17).result, 87);
    SyntheticImage shortStream(20 * kSector);
    PutTransportStream(shortStream, 2, 21);
    EXPECT_EQ(MeasureAt(shortStream, 2).result, 87);
    PutTransportStream(shortStream, 2, 22);
    EXPECT_EQ(MeasureAt(shortStream, 2).result, 0);

    // With TS mode on the sector before must be readable too; with it off it is not read.
    SyntheticImage afterBad(60 * kSector);
    PutTransportStream(afterBad, 10, 100);
    auto device = afterBad.ToDevice();
    device->AddBadRange(9 * kSector, 1);
    SectorSource badBefore;
    OpenMemorySource(std::move(device), afterBad.size(), &badBefore);
    Context().ClearTransportStreams();
    EXPECT_EQ(MeasureAt(badBefore, afterBad, 10).result, 87);
    EXPECT_TRUE(Context().transportStreams.empty());
    Context().tsMode = false;
    EXPECT_EQ(MeasureAt(badBefore, afterBad, 10).type, 20);
    // Sector 0 has no sector before it: nothing there can continue a stream.
    SyntheticImage atStart(60 * kSector);
    PutTransportStream(atStart, 0, 100);
    EXPECT_EQ(MeasureAt(atStart, 0).type, 20);
}

TEST_F(Streams, AvchdStreamTurnsMtsModeOnForItsMeasurementAndTheNextSector) {
    const auto avchd = ByteList({0, 0, 0xB0, 0x11, 0, 0, 0xC1, 0});
    SyntheticImage image(16 * kSector, 0x01);
    image.Put(0, ByteList({0, 0, 0, 0})).Put(8, avchd);
    image.Put(5 * kSector, ByteList({1, 2, 3, 4})).Put(5 * kSector + 8, avchd);
    image.Put(9 * kSector, ByteList({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));

    const Measured m = MeasureAt(image, 0);
    EXPECT_EQ(m.name, "0.mts");
    EXPECT_EQ(m.length, 9 * kSector);  // sector 5 has a time stamp: not a new stream
    EXPECT_TRUE(Context().mtsMode);
    EXPECT_FALSE(Context().tsMode);
    EXPECT_EQ(MeasureAt(image, 5).result, 87);
    EXPECT_FALSE(Context().mtsMode);
    EXPECT_EQ(MeasureAt(image, 5).type, 47);
}

}  // namespace
}  // namespace torvane
