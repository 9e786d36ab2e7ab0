// Identification for carving: the table's order decides, the first row with the answer's code
// names the file (unless the file names its own kind: M4A, CR2), the stream modes change as
// documented, and compound files with the full signature are named as the documents they are.
// Content checks of file-system engines.
#include <gtest/gtest.h>

#include <map>

#include "carving_fixture.h"
#include "signature/signature_table.h"

namespace torvane {
namespace {

using testing::ByteList;
using testing::CarvingTest;
using testing::Measured;
using testing::SyntheticImage;

const std::vector<uint8_t> kPng = ByteList({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
const std::vector<uint8_t> kCompound = ByteList({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});

void PutJfif(SyntheticImage& image, uint64_t lba) {
    image.Put(lba * 512, ByteList({0xFF, 0xD8, 0xFF, 0xE0})).PutText(lba * 512 + 6, "JFIF");
}

class Identify : public CarvingTest {};

TEST_F(Identify, TableHoldsTheRowsInOrderAndNamesEachCodeByItsFirstRow) {
    const auto table = SignatureTable();
    ASSERT_EQ(table.size(), 88u);
    EXPECT_EQ(table.back().code, kUnknownType);
    EXPECT_EQ(table.back().detector, nullptr);
    const std::map<int, std::string_view> names = {
        {0, "doc"},  {1, "docx"},  {2, "ole"},  {3, "xls"},   {4, "xlsx"}, {5, "ppt"},
        {6, "pptx"}, {7, "mso07"}, {8, "pdf"},  {9, "gho"},   {10, "jpg"}, {11, "mp2"},
        {12, "mp3"}, {13, "mid"},  {14, "mmf"}, {15, "mpeg"}, {16, "3gp"}, {17, "mov"},
        {18, "mp4"}, {19, "mkv"},  {20, "ts"},  {21, "wav"},  {22, "avi"}, {23, "rmvb"},
        {24, "wmv"}, {25, "ape"},  {26, "swf"}, {27, "flv"},  {28, "psd"}, {29, "bmp"},
        {30, "png"}, {31, "gif"},  {32, "tif"}, {33, "cab"},  {34, "7z"},  {35, "zip"},
        {36, "gz"},  {37, "rar"},  {38, "pst"}, {39, "db"},   {40, "dbx"}, {41, "exe"},
        {42, "dll"}, {43, "sys"},  {44, "fla"}, {45, "ttf"},  {46, "ico"}, {47, "mts"},
        {48, "mxf"}};
    for (const auto& [code, ext] : names) {
        ASSERT_NE(NamingRow(code), nullptr) << code;
        EXPECT_EQ(NamingRow(code)->extension, ext) << code;
    }
    // Rows without a length rule are exactly the recognised-only types.
    for (const SignatureRow& row : table.first(87)) {
        const bool recognisedOnly =
            row.code == 41 || row.code == 42 || row.code == 43 || row.code == 9;
        EXPECT_EQ(row.measure == nullptr, recognisedOnly) << row.extension;
    }
    EXPECT_EQ(FindRowByExtension("XLSX")->code, 4);
    EXPECT_EQ(FindRowByExtension("ICO"), &table[36]);
    EXPECT_EQ(FindRowByExtension("fla"), &table[24]);
    EXPECT_EQ(FindRowByExtension("txt"), nullptr);
}

TEST_F(Identify, JpegAtSector2048IsNamedByItsStartSector) {
    SyntheticImage image(2100 * 512);
    PutJfif(image, 2048);
    image.Put(2050 * 512, kPng);
    const Measured m = MeasureAt(image, 2048);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.name, "2048.jpg");
    EXPECT_EQ(m.type, 10);
    EXPECT_EQ(m.length, 2 * 512u);
    EXPECT_FALSE(Context().tsMode);
    EXPECT_FALSE(Context().mtsMode);
}

TEST_F(Identify, TheFirstDetectorInTableOrderDecides) {
    // "moov" is QuickTime (row 17), but the MP4 test of row 2 answers first.
    SyntheticImage both(512);
    both.PutText(0, "moovftypisom");
    EXPECT_EQ(FirstDetectorAnswer(Context(), both.bytes()), 18);
    // An MPEG pack header that also carries the AVCHD bytes at 8 is an MPEG stream.
    SyntheticImage mpeg(512);
    mpeg.Put(0, ByteList({0, 0, 1, 0xBA})).Put(8, ByteList({0, 0, 0xB0, 0x11, 0, 0, 0xC1, 0}));
    mpeg.Put(20, ByteList({0, 0, 1, 0xBB}));
    EXPECT_EQ(FirstDetectorAnswer(Context(), mpeg.bytes()), 15);
}

TEST_F(Identify, FilesThatNameTheirOwnKindAreNamedSo) {
    struct Case {
        std::vector<uint8_t> head;
        const char* name;
        int type;
    };
    const auto ftyp = [](std::string_view brand) {
        auto out = ByteList({0, 0, 0, 24});
        out.insert(out.end(), {'f', 't', 'y', 'p'});
        out.insert(out.end(), brand.begin(), brand.end());
        return out;
    };
    const std::vector<Case> cases = {
        {ftyp("M4A "), "0.m4a", 18},
        {ftyp("M4B "), "0.m4b", 18},
        {ftyp("isom"), "0.mp4", 18},
        {ByteList({'I', 'I', 0x2A, 0, 16, 0, 0, 0, 'C', 'R', 2, 0}), "0.cr2", 32},
        {ByteList({'I', 'I', 0x2A, 0, 8, 0, 0, 0}), "0.tif", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticImage image(4 * 512);
        image.Put(0, c.head);
        const Measured m = MeasureAt(image, 0);
        EXPECT_EQ(m.result, 0);
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.type, c.type);
    }
}

TEST_F(Identify, RecognisedTypesWithoutLengthRuleAndMissesGive87WithTsModeOn) {
    SyntheticImage dll(512);
    dll.PutText(0, "MZ").PutLe32(60, 0x80).PutText(0x80, std::string("PE\0\0", 4));
    dll.PutLe16(0x80 + 22, 0x2102);
    SyntheticImage ghost(512);
    ghost.PutLe32(0, 0xEFFE);
    SyntheticImage text(512, 'a');
    for (SyntheticImage* image : {&dll, &ghost, &text}) {
        Context().tsMode = false;
        Context().mtsMode = true;
        Measured m = MeasureAt(*image, 0);
        EXPECT_EQ(m.result, 87);
        EXPECT_TRUE(m.name.empty());
        EXPECT_EQ(m.type, -1);
        EXPECT_TRUE(Context().tsMode);
        EXPECT_FALSE(Context().mtsMode);
    }
    // Recognised types still end other files.
    EXPECT_TRUE(IsBoundarySector(Context(), dll.bytes()));
    EXPECT_TRUE(IsBoundarySector(Context(), ghost.bytes()));
    EXPECT_FALSE(IsBoundarySector(Context(), text.bytes()));
}

TEST_F(Identify, RefusesBadArguments) {
    SyntheticImage image(4 * 512);
    PutJfif(image, 0);
    SectorSource source = image.ToSource();
    std::string name;
    int type = 0;
    uint64_t length = 0;
    EXPECT_EQ(IdentifyAndMeasure(Context(), 0, source, image.Sector(0), 0, 0, 0, 0, 0, &name, &type,
                                 &length),
              87);
    EXPECT_EQ(IdentifyAndMeasure(Context(), 512, source, {}, 0, 0, 0, 0, 0, &name, &type, &length),
              87);
    EXPECT_EQ(IdentifyAndMeasure(Context(), 65537, source, image.Sector(0), 0, 0, 0, 0, 0, &name,
                                 &type, &length),
              87);
    EXPECT_EQ(IdentifyAndMeasure(Context(), 512, source, image.Sector(0), 0, 0, 0, 0, 0, nullptr,
                                 &type, &length),
              87);
}

// A compound-file header whose sector 1 holds the start of a Word stream.
SyntheticImage WordDocument(uint64_t lba) {
    SyntheticImage image((lba + 20) * 512);
    image.Put(lba * 512, kCompound).PutLe16(lba * 512 + 30, 9);
    image.Put((lba + 1) * 512, ByteList({0xEC, 0xA5}));
    image.Put((lba + 6) * 512, kPng);
    return image;
}

TEST_F(Identify, FullCompoundSignatureIsNamedAsItsDocumentTypeAndThePrefixAsFla) {
    SyntheticImage doc = WordDocument(100);
    Measured m = MeasureAt(doc, 100);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.name, "100.doc");
    EXPECT_EQ(m.type, 0);
    EXPECT_EQ(m.length, 6 * 512u);  // no valid allocation table: the scan stops at the PNG

    // Only the 4-byte prefix: the fla row names it and scans.
    SyntheticImage fla(20 * 512);
    fla.Put(0, ByteList({0xD0, 0xCF, 0x11, 0xE0, 0x00, 0x01}));
    fla.Put(9 * 512, kPng);
    m = MeasureAt(fla, 0);
    EXPECT_EQ(m.name, "0.fla");
    EXPECT_EQ(m.type, 44);
    EXPECT_EQ(m.length, 9 * 512u);
}

TEST_F(Identify, EverySectorStartingWithTheCompoundPrefixIsABoundary) {
    SyntheticImage doc = WordDocument(0);
    SectorSource none;  // any read would fail
    Context().source = &none;
    EXPECT_TRUE(IsBoundarySector(Context(), doc.Sector(0)));
    SyntheticImage prefix(512);
    prefix.Put(0, ByteList({0xD0, 0xCF, 0x11, 0xE0}));
    EXPECT_TRUE(IsBoundarySector(Context(), prefix.bytes()));
}

TEST_F(Identify, ContentCheckUsesTheFirstRowOfTheExtension) {
    SyntheticImage jpeg(512);
    PutJfif(jpeg, 0);
    SectorSource source = jpeg.ToSource();
    EXPECT_TRUE(ContentMatchesExtension(jpeg.bytes(), "JPG", source, 512, 0));
    EXPECT_TRUE(ContentMatchesExtension(jpeg.bytes(), "jfif", source, 512, 0));
    EXPECT_FALSE(ContentMatchesExtension(jpeg.bytes(), "png", source, 512, 0));
    // Short resident data, as NTFS hands it in.
    EXPECT_FALSE(ContentMatchesExtension(jpeg.bytes().first(10), "jpg", source, 512, 0));
}

TEST_F(Identify, ContentCheckOfAnExtensionWithoutRowIsTrueWithoutReading) {
    SyntheticImage text(512, 'x');
    SectorSource none;  // any read would fail
    EXPECT_TRUE(ContentMatchesExtension(text.bytes(), "txt", none, 512, 777));
    EXPECT_TRUE(ContentMatchesExtension(text.bytes(), "", none, 512, 777));
}

TEST_F(Identify, ContentCheckTellsCompoundDocumentsApart) {
    // An Excel workbook: the BIFF8 beginning-of-file record right after the header.
    SyntheticImage workbook(8 * 512);
    workbook.Put(3 * 512, kCompound).Put(4 * 512, ByteList({0x09, 0x08, 0x10, 0x00, 0x00, 0x06}));
    SectorSource source = workbook.ToSource();
    const auto header = workbook.Sector(3);
    EXPECT_FALSE(ContentMatchesExtension(header, "doc", source, 512, 3));
    EXPECT_TRUE(ContentMatchesExtension(header, "xls", source, 512, 3));
    EXPECT_TRUE(ContentMatchesExtension(header, "fla", source, 512, 3));  // the prefix row
    EXPECT_FALSE(ContentMatchesExtension(header, "mso07", source, 512, 3));
    // An impossible sector size reads nothing: the workbook cannot be told from other files.
    EXPECT_TRUE(ContentMatchesExtension(header, "ole", source, 1 << 30, 3));
    EXPECT_FALSE(ContentMatchesExtension(header, "xls", source, -512, 3));
}

}  // namespace
}  // namespace torvane
