// Each detector on a sector that it must recognise and on a near miss that differs in the one
// detail the detector checks, asked through the first row of the extension. Also: the walk with
// its first-byte prefilter gives exactly the answers of trying every row in table order.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "carving_fixture.h"
#include "signature/signature_table.h"

namespace torvane {
namespace {

using testing::ByteList;
using testing::CarvingTest;
using testing::SyntheticImage;

// Checks type detectors against 512-byte sectors built in memory. Cases() supplies pairs of a
// sector recipe and the number the detector must return; Build turns a recipe into a sector, and
// the tests pass its bytes to the detector found by extension. The same recipes are used again cut
// to three bytes, and laid over random filler to compare the prefiltered walks with WalkEveryRow.
// Detectors also read the shared Context(), so its mode and pass have to be set before they are
// asked.
struct DetectorCase {
    std::string label;
    std::string extension;
    // Writes into a sector it is given instead of making one, so the same recipe can go over zeros
    // in Build or over random filler in the walk test.
    std::function<void(SyntheticImage&)> build;
    // The exact number detect() must return, not just hit or miss. Near misses carry 49, the
    // answer of a detector that refuses.
    int expected;
};

// Starts from 512 zero bytes, so whatever a recipe does not write reads as zero.
SyntheticImage Build(const DetectorCase& c) {
    SyntheticImage sector(512);
    c.build(sector);
    return sector;
}

// Writes the DOS magic, the offset of the PE header at byte 60, and the PE signature at that
// offset. The characteristics word lies 22 bytes into the PE header, after the 4-byte signature
// and 18 bytes of COFF header: with the default 0x80 that is byte 150. The cases vary this word to
// tell exe, dll and sys apart.
void PeImage(SyntheticImage& s, uint16_t characteristics, uint32_t header = 0x80) {
    // The explicit length 4 keeps the two NUL bytes of the signature; a plain literal would end at
    // the first one.
    s.PutText(0, "MZ").PutLe32(60, header).PutText(header, std::string("PE\0\0", 4));
    // Leaves the word out when the header's first 24 bytes do not fit in the sector. A header at
    // 489 would need 489 + 24 = 513 bytes, one too many, while 488 just fits.
    if (header + 24 <= s.size())
        s.PutLe16(header + 22, characteristics);
}

// Builds a two-image icon whose second image offset is chosen by the caller. The 16-byte directory
// entries start at 6 and 22, so the directory ends at 6 + 2 * 16 = 38. The first image takes 100
// bytes from there, which makes 138 the only offset without a gap or overlap.
void Icon(SyntheticImage& s, uint32_t secondOffset) {
    s.Put(0, ByteList({0, 0, 1, 0})).PutLe16(4, 2);
    s.PutLe32(6 + 8, 100).PutLe32(6 + 12, 38);  // images directly after the 2-entry directory
    s.PutLe32(22 + 8, 200).PutLe32(22 + 12, secondOffset);
}

// Writes a font header with one table. The header takes 12 bytes and its single table record 16,
// so the bytes put at 28 come directly after the directory. Only the word at 6 varies between the
// cases: 16 is accepted and 0 refused.
void TrueType(SyntheticImage& s, uint16_t searchRange) {
    s.Put(0, ByteList({0, 1, 0, 0, 0, 1})).PutLe16(6, searchRange).PutLe16(8, 1).PutLe16(10, 1);
    s.Put(28, ByteList({0, 1, 0, 0}));
}

// Builds the whole list anew on each call. The helper lambdas capture their arguments by value
// because the recipes they return outlive this function; capturing by reference would leave them
// dangling.
std::vector<DetectorCase> Cases() {
    const auto text = [](size_t at, std::string t) {
        return [at, t](SyntheticImage& s) { s.PutText(at, t); };
    };
    const auto bytes = [](size_t at, std::vector<uint8_t> b) {
        return [at, b](SyntheticImage& s) { s.Put(at, b); };
    };
    // Runs a and then b on the same sector, so b wins where the two overlap. The result is itself
    // a recipe and can be nested.
    const auto both = [](auto a, auto b) { return [a, b](SyntheticImage& s) { a(s), b(s); }; };
    const std::vector<uint8_t> asf = ByteList({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6,
                                               0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
    // Changes only the last of the 16 bytes, so a detector that compared a shorter prefix would
    // wrongly accept it.
    std::vector<uint8_t> asfMiss = asf;
    asfMiss[15] = 0x6D;
    const std::vector<uint8_t> mxf = ByteList({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D,
                                               0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00});
    // As with ASF, the difference sits in byte 15, the last one of the key.
    std::vector<uint8_t> mxfMiss = mxf;
    mxfMiss[15] = 0x01;
    // The pack start code is shared by two cases that differ only in where the next start code
    // lies. At 14 it is accepted; at 30 it occupies bytes 30 to 33, which crosses the 32-byte
    // mark, and the sector is refused.
    const auto pack = bytes(0, ByteList({0, 0, 1, 0xBA}));
    const auto sequence = bytes(0, ByteList({0, 0, 1, 0xB3}));
    const auto riff = text(0, "RIFF");
    const auto ftyp = text(4, "ftyp");
    const auto midiHead = both(text(0, "MThd"), text(14, "MTrk"));
    // The header size at byte 14 decides: 40 is accepted and 124 refused.
    const auto bmp = [](uint32_t header) {
        return [header](SyntheticImage& s) { s.PutText(0, "BM").PutLe32(14, header); };
    };
    // Byte 9 names the operating system in a gzip header. The two cases differ in this byte alone:
    // 3 is accepted and 20 refused.
    const auto gzip = [](uint8_t os) {
        return [os](SyntheticImage& s) {
            s.Put(0, ByteList({0x1F, 0x8B, 8, 0})).PutU8(8, 2).PutU8(9, os);
        };
    };
    // Some formats are tested from both sides of a rule. The version byte after "CWS" passes as 10
    // and fails as 5, while after "FWS" 5 passes and 6 fails. Other detectors give one number for
    // several layouts, such as 10 for JFIF and Exif or 17 for "moov" and "ftypqt".
    return {
        {"program stream", "mpeg", both(pack, bytes(14, ByteList({0, 0, 1, 0xBB}))), 15},
        {"system header past 32 bytes", "mpeg", both(pack, bytes(30, ByteList({0, 0, 1, 0xBB}))),
         49},
        {"video sequence", "mpg", both(sequence, bytes(12, ByteList({0, 0, 1, 0xB8}))), 15},
        {"sequence without GOP", "mpg", both(sequence, bytes(12, ByteList({0, 0, 1, 0xBB}))), 49},
        {"mp4 isom", "mp4", both(ftyp, text(8, "isom")), 18},
        {"mp4 mp42", "mp4", both(ftyp, text(8, "mp42")), 18},
        {"mp4 mp41", "mp4", both(ftyp, text(8, "mp41")), 49},
        {"realmedia", "rm", text(0, ".RMF"), 23},
        {"realmedia miss", "rm", text(0, ".RMG"), 49},
        {"asf", "wmv", bytes(0, asf), 24},
        {"asf miss", "wmv", bytes(0, asfMiss), 49},
        {"swf compressed", "swf", both(text(0, "CWS"), bytes(3, {10})), 26},
        {"swf compressed old version", "swf", both(text(0, "CWS"), bytes(3, {5})), 49},
        {"swf plain", "swf", both(text(0, "FWS"), bytes(3, {5})), 26},
        {"swf plain new version", "swf", both(text(0, "FWS"), bytes(3, {6})), 49},
        {"avi", "avi", both(riff, text(8, "AVI LIST")), 22},
        {"avi without LIST", "avi", both(riff, text(8, "AVI JUNK")), 49},
        {"flv", "flv", both(text(0, "FLV\x01\x05"), bytes(5, ByteList({0, 0, 0, 9}))), 27},
        {"flv header size 8", "flv", both(text(0, "FLV\x01\x05"), bytes(5, ByteList({0, 0, 0, 8}))),
         49},
        {"3gp", "3gp", both(ftyp, text(8, "3gp4")), 16},
        {"3g2", "3gp", both(ftyp, text(8, "3g2a")), 49},
        {"matroska", "mkv", bytes(0, ByteList({0x1A, 0x45, 0xDF, 0xA3})), 19},
        {"matroska miss", "mkv", bytes(0, ByteList({0x1A, 0x45, 0xDF, 0xA4})), 49},
        {"avchd", "mts", bytes(8, ByteList({0, 0, 0xB0, 0x11, 0, 0, 0xC1, 0})), 47},
        {"avchd miss", "mts", bytes(8, ByteList({0, 0, 0xB0, 0x11, 0, 0, 0xC2, 0})), 49},
        {"mxf", "mxf", bytes(0, mxf), 48},
        {"mxf miss", "mxf", bytes(0, mxfMiss), 49},
        {"id3", "mp3", both(text(0, "ID3"), bytes(3, ByteList({3, 0, 0, 0, 0x7F, 0x7F}))), 12},
        {"id3 unknown flags", "mp3", both(text(0, "ID3"), bytes(3, ByteList({3, 0, 0x01}))), 49},
        {"id3 size not syncsafe", "mp3", both(text(0, "ID3"), bytes(6, {0x80})), 49},
        {"id3 version FF", "mp3", both(text(0, "ID3"), bytes(3, {0xFF})), 49},
        {"midi", "mid", both(midiHead, bytes(4, ByteList({0, 0, 0, 6}))), 13},
        {"midi header length 7", "mid", both(midiHead, bytes(4, ByteList({0, 0, 0, 7}))), 49},
        {"ape", "ape", text(0, "MAC "), 25},
        {"ape miss", "ape", text(0, "MAC!"), 49},
        {"wave", "wav", both(riff, text(8, "WAVEfmt ")), 21},
        {"wave without fmt", "wav", both(riff, text(8, "WAVEdata")), 49},
        {"quicktime moov", "mov", text(0, "moov"), 17},
        {"quicktime ftyp", "mov", both(ftyp, text(8, "qt  ")), 17},
        {"quicktime miss", "mov", both(ftyp, text(8, "qt__")), 49},
        {"mpeg audio", "mp2", bytes(0, ByteList({0xFF, 0xFD, 0xE4, 0})), 11},
        {"mpeg audio miss", "mp2", bytes(0, ByteList({0xFF, 0xFB, 0xE4, 0})), 49},
        {"smaf", "mmf", text(0, "MMMD"), 14},
        {"smaf miss", "mmf", text(0, "MMME"), 49},
        {"compound prefix", "fla", bytes(0, ByteList({0xD0, 0xCF, 0x11, 0xE0})), 44},
        {"compound prefix miss", "fla", bytes(0, ByteList({0xD0, 0xCF, 0x11, 0xE1})), 49},
        {"gif", "gif", text(0, "GIF89a"), 31},
        {"gif upper-case version", "gif", text(0, "GIF89A"), 49},
        {"bmp", "bmp", bmp(40), 29},
        {"bmp v5 header", "bmp", bmp(124), 49},
        {"bmp reserved word set", "bmp", both(bmp(40), bytes(6, {1})), 49},
        {"jfif", "jpg", both(bytes(0, ByteList({0xFF, 0xD8, 0xFF, 0xE0})), text(6, "JFIF")), 10},
        {"exif", "jpg", both(bytes(0, ByteList({0xFF, 0xD8, 0xFF, 0xE1})), text(6, "Exif")), 10},
        {"jfif text in APP1", "jpg",
         both(bytes(0, ByteList({0xFF, 0xD8, 0xFF, 0xE1})), text(6, "JFIF")), 49},
        {"png", "png", bytes(0, ByteList({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})), 30},
        {"png miss", "png", bytes(0, ByteList({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B})), 49},
        {"photoshop", "psd", text(0, "8BPS"), 28},
        {"photoshop miss", "psd", text(0, "8BPT"), 49},
        {"tiff big-endian", "tif", bytes(0, ByteList({'M', 'M', 0, 0x2A})), 32},
        {"tiff little-endian", "tif", bytes(0, ByteList({'I', 'I', 0x2A, 0})), 32},
        {"tiff mixed order", "tif", bytes(0, ByteList({'M', 'M', 0x2A, 0})), 49},
        {"icon", "ico", [](SyntheticImage& s) { Icon(s, 138); }, 46},
        {"icon with a gap", "ico", [](SyntheticImage& s) { Icon(s, 140); }, 49},
        {"icon entry byte 3 set", "ico",
         [](SyntheticImage& s) {
             Icon(s, 138);
             // Byte 9 is byte 3 of the first directory entry, which starts at 6. The rest equals
             // the accepted icon, so this byte alone must cause the refusal.
             s.PutU8(9, 1);
         },
         49},
        {"pdf", "pdf", text(0, "%PDF-1.4"), 8},
        {"pdf miss", "pdf", text(0, "%PDF1.4"), 49},
        {"gzip", "gz", gzip(3), 36},
        {"gzip unknown system", "gz", gzip(20), 49},
        {"7-zip", "7z", bytes(0, ByteList({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C})), 34},
        {"7-zip miss", "7z", bytes(0, ByteList({'7', 'z', 0xBC, 0xAF, 0x28})), 49},
        {"zip", "zip", bytes(0, ByteList({'P', 'K', 3, 4})), 35},
        {"zip end record", "zip", bytes(0, ByteList({'P', 'K', 5, 6})), 49},
        {"rar", "rar", bytes(0, ByteList({'R', 'a', 'r', '!', 0x1A, 7, 0})), 37},
        {"rar 5", "rar", bytes(0, ByteList({'R', 'a', 'r', '!', 0x1A, 7, 1})), 49},
        {"cabinet", "cab", text(0, "MSCF"), 33},
        {"cabinet miss", "cab", text(0, "MSCG"), 49},
        {"exe", "exe", [](SyntheticImage& s) { PeImage(s, 0x0102); }, 41},
        {"dll", "dll", [](SyntheticImage& s) { PeImage(s, 0x2102); }, 42},
        {"sys", "sys", [](SyntheticImage& s) { PeImage(s, 0x1002); }, 43},
        {"pe object file", "exe", [](SyntheticImage& s) { PeImage(s, 0x0100); }, 49},
        {"pe header too far", "exe", [](SyntheticImage& s) { PeImage(s, 0x0102, 489); }, 49},
        {"ghost", "gho", bytes(0, ByteList({0xFE, 0xEF, 0, 0})), 9},
        {"ghost miss", "gho", bytes(0, ByteList({0xFE, 0xEF, 0, 1})), 49},
        {"sqlite", "db", text(0, std::string("SQLite format 3\0", 16)), 39},
        {"sqlite 2", "db", text(0, std::string("SQLite format 2\0", 16)), 49},
        {"outlook express", "dbx", bytes(0, ByteList({0xCF, 0xAD, 0x12, 0xFE})), 40},
        {"outlook express miss", "dbx", bytes(0, ByteList({0xCF, 0xAD, 0x12, 0xFF})), 49},
        {"outlook", "pst", both(text(0, "!BDN"), text(8, "SM")), 38},
        {"outlook miss", "pst", both(text(0, "!BDN"), text(8, "SO")), 49},
        {"truetype", "ttf", [](SyntheticImage& s) { TrueType(s, 16); }, 45},
        {"truetype zero search range", "ttf", [](SyntheticImage& s) { TrueType(s, 0); }, 49},
    };
}

class Detectors : public CarvingTest {};

TEST_F(Detectors, RecognisePositiveCasesAndRefuseNearMisses) {
    for (const DetectorCase& c : Cases()) {
        SyntheticImage sector = Build(c);
        const SignatureRow* row = FindRowByExtension(c.extension);
        ASSERT_NE(row, nullptr) << c.label;
        EXPECT_EQ(row->detector->detect(Context(), sector.bytes()), c.expected) << c.label;
    }
}

TEST_F(Detectors, RefuseInputsBelowTheirMinimumCount) {
    for (const DetectorCase& c : Cases()) {
        if (c.expected == kUnknownType)
            continue;
        SyntheticImage sector = Build(c);
        const SignatureRow* row = FindRowByExtension(c.extension);
        // Three bytes hold no signature of the table except "ID3".
        const int answer = row->detector->detect(Context(), sector.bytes().first(3));
        EXPECT_EQ(answer, c.extension == "mp3" ? 12 : kUnknownType) << c.label;
    }
}

TEST_F(Detectors, AvchdStreamNeedsZeroTimestampWhileMtsModeIsOn) {
    SyntheticImage sector(512);
    sector.Put(8, ByteList({0, 0, 0xB0, 0x11, 0, 0, 0xC1, 0})).PutU8(0, 0x12);
    const auto* detector = FindRowByExtension("mts")->detector;
    EXPECT_EQ(detector->detect(Context(), sector.bytes()), 47);
    Context().mtsMode = true;
    EXPECT_EQ(detector->detect(Context(), sector.bytes()), kUnknownType);
    sector.PutU8(0, 0);
    EXPECT_EQ(detector->detect(Context(), sector.bytes()), 47);
}

// The reference: every row in table order, no prefilter.
int WalkEveryRow(CarveContext& context, std::span<const uint8_t> sector) {
    for (const SignatureRow& row : SignatureTable()) {
        if (row.detector == nullptr)
            break;
        if (const int answer = row.detector->detect(context, sector); answer != kUnknownType)
            return answer;
    }
    return kUnknownType;
}

TEST_F(Detectors, PrefilteredWalksAgreeWithTheFullTableWalk) {
    std::mt19937 random(7);
    std::vector<SyntheticImage> sectors;
    for (const DetectorCase& c : Cases())
        sectors.push_back(Build(c));
    // Random sectors with every first byte, and the cases with random tails.
    for (int first = 0; first < 256; ++first) {
        SyntheticImage s(512);
        for (uint8_t& b : s.bytes())
            b = static_cast<uint8_t>(random());
        s.PutU8(0, static_cast<uint8_t>(first));
        sectors.push_back(s);
    }
    for (const DetectorCase& c : Cases()) {
        SyntheticImage s(512);
        for (uint8_t& b : s.bytes())
            b = static_cast<uint8_t>(random() % 3);
        c.build(s);
        sectors.push_back(s);
    }
    for (DetectionPass pass : {DetectionPass::kBoundary, DetectionPass::kIdentify}) {
        Context().pass = pass;
        for (SyntheticImage& s : sectors) {
            const int expected = WalkEveryRow(Context(), s.bytes());
            EXPECT_EQ(FirstDetectorAnswer(Context(), s.bytes()), expected);
            EXPECT_EQ(AnyDetectorAnswers(Context(), s.bytes()), expected != kUnknownType);
        }
    }
}

}  // namespace
}  // namespace torvane
