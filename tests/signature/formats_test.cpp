// Format-specific walks: MIDI track chunks, Office Open XML entry names, and icon and font
// directories that do not fit in the first sector.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "carving_fixture.h"
#include "signature/formats/formats.h"

namespace torvane {
namespace {

using testing::ByteList;
using testing::CarvingTest;
using testing::Measured;
using testing::SyntheticImage;

// Builds small in-memory disk images and checks where a carved file ends, or what it is named,
// when the deciding data may lie beyond its first sector. PutBe32, Midi and PutLocalHeader write
// the structures into a SyntheticImage, and MeasureAt then identifies and measures it. Tests that
// call a detector or length rule directly first point Context().source at a source, since such
// code reads further sectors through the context. Broken structures and failed reads are checked
// along with the good paths.
constexpr uint64_t kSector = 512;
const std::vector<uint8_t> kPng = ByteList({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});

// Writes the high byte first, the order of MIDI chunk lengths and TrueType table records. 3000 is
// 0x0BB8 and becomes 00 00 0B B8.
void PutBe32(SyntheticImage& image, uint64_t offset, uint32_t value) {
    image.Put(offset,
              ByteList({static_cast<int>(value >> 24), static_cast<int>(value >> 16 & 0xFF),
                        static_cast<int>(value >> 8 & 0xFF), static_cast<int>(value & 0xFF)}));
}

// A MIDI file at sector 0 whose tracks have the given lengths; track data is filler.
SyntheticImage Midi(uint64_t sectors, std::vector<uint32_t> tracks, uint16_t declared = 0) {
    SyntheticImage image(sectors * kSector, 0x33);
    image.PutText(0, "MThd");
    PutBe32(image, 4, 6);
    // A declared count of 0 means the real number of tracks. The count fills only the low byte at
    // offset 11, so it must stay below 256.
    image.Put(8, ByteList({0, 1, 0, declared ? declared : static_cast<int>(tracks.size()), 0, 96}));
    uint64_t at = 14;
    for (uint32_t length : tracks) {
        image.PutText(at, "MTrk");
        PutBe32(image, at + 4, length);
        // Only chunk headers are written, so a track may claim to run past the image. Lengths 100
        // and 3000 put the headers at 14 and 122 and the end at 3130.
        at += 8 + length;
    }
    return image;
}

class Formats : public CarvingTest {};

TEST_F(Formats, MidiEndsAfterItsHeaderAndEveryTrack) {
    SyntheticImage two = Midi(40, {100, 3000});
    EXPECT_EQ(MeasureAt(two, 0).length, 14u + 108 + 3008);
    SyntheticImage small = Midi(4, {50});
    EXPECT_EQ(MeasureAt(small, 0).length, 72u);
    // The second track's chunk header straddles the first 64 KiB chunk's end (file byte 66048).
    SyntheticImage split = Midi(200, {66022, 100});
    // The first track ends at 14 + 8 + 66022 = 66044, so the tag closes one chunk and the length
    // opens the next. 66044 + 108 gives 66152.
    EXPECT_EQ(MeasureAt(split, 0).length, 66152u);
}

TEST_F(Formats, MidiWalkThatCannotFinishEndsLikeAPlainScan) {
    SyntheticImage missing = Midi(40, {100, 3000}, 3);  // the third track is not there
    missing.Put(20 * kSector, kPng);
    // After two tracks the walk stands at 3130 and finds filler instead of MTrk. That position is
    // not used as the end; the PNG at 10240 is.
    EXPECT_EQ(MeasureAt(missing, 0).length, 20 * kSector);
    // The last track claims bytes 130 to 30129, more than the 20480 bytes of the image.
    SyntheticImage cut = Midi(40, {100, 30000});  // a boundary inside the last track
    cut.Put(20 * kSector, kPng);
    EXPECT_EQ(MeasureAt(cut, 0).length, 20 * kSector);
    SyntheticImage alien = Midi(40, {100, 3000});
    // Replaces the second track's tag at 122, so the walk cannot go on from there.
    alien.PutText(14 + 108, "XFIH");
    alien.Put(30 * kSector, kPng);
    EXPECT_EQ(MeasureAt(alien, 0).length, 30 * kSector);
}

// A ZIP local header at `offset` naming `name`.
void PutLocalHeader(SyntheticImage& image, uint64_t offset, const std::string& name) {
    // The fixed part of a local header is 30 bytes, with the name length at 26 and the name right
    // behind it. The other fields keep what the image held.
    image.Put(offset, ByteList({'P', 'K', 3, 4})).PutLe16(offset + 26, name.size());
    image.PutText(offset + 30, name);
}

TEST_F(Formats, OfficeOpenXmlIsToldByItsEntryNames) {
    struct Case {
        std::string name;
        uint64_t offset;
        std::string expectedName;
    };
    const std::vector<Case> cases = {
        {"word/document.xml", 200, "0.docx"},
        {"xl/workbook.xml", 200, "0.xlsx"},
        {"PPT/presentation.xml", 200, "0.pptx"},
        {"word/document.xml", 10 * kSector + 30, "0.docx"},  // a later read of four sectors
        {"word/document.xml", 4 * kSector - 2, "0.docx"},    // a signature across two reads
        {"word/document.xml", 21 * kSector + 30, "0.zip"},   // past the 20 sectors looked at
        {"docProps/app.xml", 200, "0.zip"},
    };
    for (const Case& c : cases) {
        FreshContext();
        SyntheticImage image(40 * kSector);
        PutLocalHeader(image, 0, "[Content_Types].xml");
        PutLocalHeader(image, c.offset, c.name);
        image.Put(30 * kSector, ByteList({'P', 'K', 5, 6}));
        const Measured m = MeasureAt(image, 0);
        EXPECT_EQ(m.name, c.expectedName) << c.name << " at " << c.offset;
        EXPECT_EQ(m.length, 30 * kSector + 22) << c.name;
    }
}

TEST_F(Formats, OfficeOpenXmlLooksOnlyBeforeTheEndRecordAndAtCentralHeaders) {
    SyntheticImage image(40 * kSector);
    PutLocalHeader(image, 0, "[Content_Types].xml");
    image.Put(300, ByteList({'P', 'K', 5, 6}));
    PutLocalHeader(image, 400, "word/document.xml");
    const auto* detector = &formats::kOfficeOpenXml;
    SectorSource source = image.ToSource();
    Context().source = &source;
    EXPECT_EQ(detector->detect(Context(), image.Sector(0)), kUnknownType);
    image.Put(300, ByteList({'P', 'K', 1, 2})).PutText(346, "xl/styles.xml");
    source = image.ToSource();
    EXPECT_EQ(detector->detect(Context(), image.Sector(0)), 4);
    auto bad = image.ToDevice();
    bad->AddBadRange(kSector, 1);
    OpenMemorySource(std::move(bad), image.size(), &source);
    EXPECT_EQ(detector->detect(Context(), image.Sector(0)), kUnknownType);
}

TEST_F(Formats, DirectoriesBeyondTheGivenBytesAreReadFromTheFileStart) {
    SyntheticImage image(200 * kSector);
    image.Put(0, ByteList({0, 0, 1, 0})).PutLe16(4, 2);
    image.PutLe32(6 + 8, 100).PutLe32(6 + 12, 38).PutLe32(22 + 8, 200).PutLe32(22 + 12, 138);
    SyntheticImage font(200 * kSector);
    font.Put(0, ByteList({0, 1, 0, 0, 0, 2}));
    PutBe32(font, 12 + 8, 5000), PutBe32(font, 12 + 12, 40);
    PutBe32(font, 28 + 8, 44), PutBe32(font, 28 + 12, 3000);

    for (auto [picture, rule, expected] :
         {std::tuple{&image, &formats::MeasureIconDirectory, 338u},
          std::tuple{&font, &formats::MeasureTrueTypeTables, 5040u}}) {
        SectorSource source = picture->ToSource();
        Context().source = &source;
        Context().startLba = 0;
        EXPECT_EQ(rule(Context(), picture->Sector(0).first(16)), expected);
        auto bad = picture->ToDevice();
        bad->AddBadRange(100 * kSector, 1);
        OpenMemorySource(std::move(bad), picture->size(), &source);
        EXPECT_EQ(rule(Context(), picture->Sector(0).first(16)),
                  kSector);  // the 64 KiB read failed
    }
}

}  // namespace
}  // namespace torvane
