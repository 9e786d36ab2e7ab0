// Compound files: the classification steps (first stream, root class, entry names, failed
// reads) and the size from the allocation table, with and without a DIFAT chain.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "carving_fixture.h"
#include "signature/formats/formats.h"
#include "signature/signature_table.h"

namespace torvane {
namespace {

using testing::ByteList;
using testing::CarvingTest;
using testing::Measured;
using testing::SyntheticImage;

constexpr uint64_t kSector = 512;
const std::vector<uint8_t> kSignature = ByteList({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});

SyntheticImage CompoundFile(uint64_t sectors, uint32_t directorySector = 2) {
    SyntheticImage image(sectors * kSector);
    image.Put(0, kSignature).PutLe16(30, 9).PutLe32(48, directorySector);
    return image;
}

void PutUtf16(SyntheticImage& image, uint64_t offset, const std::string& name) {
    for (size_t i = 0; i < name.size(); ++i)
        image.PutLe16(offset + 2 * i, static_cast<uint8_t>(name[i]));
}

class CompoundFiles : public CarvingTest {
  protected:
    int Classify(SyntheticImage& image, std::unique_ptr<MemorySectorDevice> device = nullptr) {
        SectorSource source;
        const uint64_t size = image.size();
        OpenMemorySource(device ? std::move(device) : image.ToDevice(), size, &source);
        Context().source = &source;
        Context().sectorSize = 512;
        Context().startLba = Context().currentLba = 0;
        const int answer = FindRowByExtension("doc")->detector->detect(Context(), image.Sector(0));
        Context().source = nullptr;
        return answer;
    }
};

TEST_F(CompoundFiles, ClassificationFollowsStreamsClassAndNames) {
    struct Case {
        std::string label;
        std::function<void(SyntheticImage&)> build;
        int expected;
    };
    const uint64_t directory = 3 * kSector;  // sector 1 + 2
    const auto classId = [directory](std::vector<uint8_t> id) {
        return [directory, id](SyntheticImage& s) { s.Put(directory + 80, id); };
    };
    const auto entry = [directory](size_t index, std::string name) {
        return [directory, index, name](SyntheticImage& s) {
            PutUtf16(s, directory + 128 * index, name);
        };
    };
    const std::vector<Case> cases = {
        {"word stream first",
         [](SyntheticImage& s) {
             s.Put(kSector, ByteList({0xEC, 0xA5}));
         },
         0},
        {"excel BOF first",
         [](SyntheticImage& s) {
             s.Put(kSector, ByteList({9, 8, 0x10, 0, 0, 6}));
         },
         3},
        {"word class", classId(ByteList({6, 9, 2, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46})),
         0},
        {"excel class",
         classId(ByteList({0x20, 8, 2, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46})), 3},
        {"excel 5 class",
         classId(ByteList({0x10, 8, 2, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46})), 3},
        {"powerpoint class",
         classId(ByteList({0x10, 0x8D, 0x81, 0x64, 0x9B, 0x4F, 0xCF, 0x11, 0x86, 0xEA, 0, 0xAA, 0,
                           0xB9, 0x29, 0xE8})),
         5},
        {"word entry", entry(2, "WordDocument"), 0},
        {"workbook entry in capitals", entry(1, "WORKBOOK"), 3},
        {"powerpoint entry", entry(3, "PowerPoint Document"), 5},
        {"other entries", entry(1, "Contents"), 2},
        {"truncated name", entry(1, "WordDoc"), 2},
    };
    for (const Case& c : cases) {
        SyntheticImage image = CompoundFile(8);
        PutUtf16(image, 3 * kSector, "Root Entry");
        c.build(image);
        EXPECT_EQ(Classify(image), c.expected) << c.label;
    }
}

TEST_F(CompoundFiles, UnreadableSectorsClassifyAsOtherCompoundFile) {
    SyntheticImage image = CompoundFile(8);
    PutUtf16(image, 3 * kSector + 128, "WordDocument");
    EXPECT_EQ(Classify(image), 0);
    auto directoryBad = image.ToDevice();
    directoryBad->AddBadRange(3 * kSector, 1);
    EXPECT_EQ(Classify(image, std::move(directoryBad)), 2);
    auto firstBad = image.ToDevice();
    firstBad->AddBadRange(kSector, 1);
    EXPECT_EQ(Classify(image, std::move(firstBad)), 2);
    SyntheticImage far = CompoundFile(8, 0xFFFFFFF0);  // directory past the source
    EXPECT_EQ(Classify(far), 2);
}

// A Word document (its stream right after the header) with the given allocation-table fields.
SyntheticImage SizedDocument(uint32_t tableSectors, uint32_t difatSectors, uint32_t firstDifat) {
    SyntheticImage image = CompoundFile(40);
    image.Put(kSector, ByteList({0xEC, 0xA5}));
    image.PutLe32(44, tableSectors).PutLe32(68, firstDifat).PutLe32(72, difatSectors);
    return image;
}

// Fills file sector `number` (image sector number + 1) with table entries: `used` in use, the
// rest free.
void PutTableSector(SyntheticImage& image, uint32_t number, uint32_t used) {
    for (uint32_t i = 0; i < 128; ++i)
        image.PutLe32((number + 1) * kSector + 4 * i, i < used ? 1 : 0xFFFFFFFF);
}

TEST_F(CompoundFiles, SizeComesFromTheLastAllocationTableSector) {
    // One table sector, listed in the header: 10 entries used.
    SyntheticImage one = SizedDocument(1, 0, 0);
    one.PutLe32(76, 5);
    PutTableSector(one, 5, 10);
    Measured m = MeasureAt(one, 0);
    EXPECT_EQ(m.name, "0.doc");
    EXPECT_EQ(m.length, (128 + 1 - 118) * kSector);

    // 239 table sectors: 109 in the header, 127 in DIFAT sector 3, the last 3 in DIFAT sector 7.
    SyntheticImage chained = SizedDocument(239, 2, 3);
    chained.PutLe32(4 * kSector + 4 * 127, 7).PutLe32(8 * kSector + 4 * 2, 10);
    PutTableSector(chained, 10, 1);
    EXPECT_EQ(MeasureAt(chained, 0).length, (239 * 128 + 1 - 127) * kSector);

    // 236 = 109 + 127: the last entry of the only DIFAT sector.
    SyntheticImage full = SizedDocument(236, 1, 3);
    full.PutLe32(4 * kSector + 4 * 126, 10);
    PutTableSector(full, 10, 1);
    EXPECT_EQ(MeasureAt(full, 0).length, (236 * 128 + 1 - 127) * kSector);

    // A large table is limited to 0x7FFFFFF bytes (a DIFAT chain looping on itself is walked
    // only as far as its sector count says).
    SyntheticImage large = SizedDocument(2100, 16, 3);
    large.PutLe32(4 * kSector + 4 * 127, 3).PutLe32(4 * kSector + 4 * 85, 10);
    PutTableSector(large, 10, 1);
    EXPECT_EQ(MeasureAt(large, 0).length, 0x7FFFFFFu);
}

TEST_F(CompoundFiles, ImplausibleTablesFallBackToTheScan) {
    const auto png = ByteList({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    std::vector<SyntheticImage> images;
    images.push_back(SizedDocument(1, 0, 0));  // shift 10
    images.back().PutLe16(30, 10).PutLe32(76, 5);
    images.push_back(SizedDocument(100, 1, 3));  // DIFAT sectors with fewer than 109 tables
    images.push_back(SizedDocument(239, 2, 3));  // the chain ends early
    images.back().PutLe32(4 * kSector + 4 * 127, 0xFFFFFFFE);
    images.push_back(SizedDocument(1, 0, 0));  // the last table sector lies past the source
    images.back().PutLe32(76, 500);
    images.push_back(SizedDocument(200, 0, 0));  // more tables than the header lists
    for (SyntheticImage& image : images) {
        image.Put(30 * kSector, png);
        EXPECT_EQ(MeasureAt(image, 0).length, 30 * kSector);
    }
    // The scan ends after Word's own text when the piece table marker is in the same chunk.
    SyntheticImage word = SizedDocument(0, 0, 0);
    word.Put(2 * kSector + 7, ByteList({1, 0, 0xFE, 0xFF, 3, 0x0A}));
    word.PutText(4 * kSector + 100, "Microsoft Office Word \xCE\xC4\xB5\xB5");
    word.Put(30 * kSector, png);
    EXPECT_EQ(MeasureAt(word, 0).length, 5 * kSector);
}

}  // namespace
}  // namespace torvane
