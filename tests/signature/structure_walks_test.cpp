// Structure walks: the end a file's own structure gives, whatever follows it; the length rule
// again when the structure does not parse or runs past the source; cancelling inside a walk.
// Real files of each format are carved from a raw disk by carve_disk_test.py; these cases are
// the corners those files do not reach.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "carving_fixture.h"
#include "engine/recovery_engine.h"

namespace torvane {
namespace {

using testing::ByteList;
using testing::CarvingTest;
using testing::Measured;
using testing::SyntheticImage;

constexpr uint64_t kSector = 512;

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(count);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> Be32(uint32_t v) {
    return ByteList({static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
                     static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
}

std::vector<uint8_t> Le16(uint16_t v) {
    return ByteList({v & 0xFF, v >> 8});
}

std::vector<uint8_t> Le32(uint32_t v) {
    return Bytes({Le16(static_cast<uint16_t>(v & 0xFFFF)), Le16(static_cast<uint16_t>(v >> 16))});
}

// A JFIF picture whose APP1 segment holds a whole thumbnail (its FF D9 ends a sector), whose
// scan holds stuffed bytes and restart markers, and whose entropy data spans several sectors.
std::vector<uint8_t> Jpeg() {
    auto out = ByteList({0xFF, 0xD8, 0xFF, 0xE0, 0, 16});
    out.resize(out.size() + 14);
    std::copy_n("JFIF", 4, out.begin() + 6);
    const size_t app1Bytes = 2 * kSector - out.size() - 4;  // the segment ends a sector
    auto app1 =
        Bytes({ByteList({0xFF, 0xE1}), ByteList({static_cast<int>((app1Bytes + 2) >> 8),
                                                 static_cast<int>((app1Bytes + 2) & 0xFF)})});
    std::vector<uint8_t> thumbnail(app1Bytes - 2, 0x11);
    thumbnail[0] = 0xFF, thumbnail[1] = 0xD8;
    thumbnail.insert(thumbnail.end(), {0xFF, 0xD9});
    out = Bytes({out, app1, thumbnail});
    out = Bytes({out, ByteList({0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0x3F, 0})});
    for (int i = 0; i < 3 * 512; ++i) {
        out.push_back(static_cast<uint8_t>(i * 7));
        if (out.back() == 0xFF)
            out.push_back(0x00);  // stuffed
        if (i % 300 == 299)
            out.insert(out.end(), {0xFF, static_cast<uint8_t>(0xD0 + (i / 300) % 8)});
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::vector<uint8_t> PngChunk(std::string_view type, size_t dataBytes) {
    auto out = Bytes({Be32(static_cast<uint32_t>(dataBytes)), Text(type)});
    out.resize(out.size() + dataBytes + 4, 0x5A);  // data and a CRC the walk does not check
    return out;
}

std::vector<uint8_t> Png(size_t textBytes) {
    return Bytes({ByteList({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), PngChunk("IHDR", 13),
                  PngChunk("tEXt", textBytes),
                  Bytes({Be32(0), Text("IEND"), ByteList({0xAE, 0x42, 0x60, 0x82})})});
}

std::vector<uint8_t> Box(std::string_view type, uint32_t bytes) {
    auto out = Bytes({Be32(bytes), Text(type)});
    out.resize(bytes, 0x01);
    return out;
}

std::vector<uint8_t> FileType() {
    auto out = Bytes({Be32(24), Text("ftypisom")});
    out.resize(24, 0);
    return out;
}

// One MPEG-1 layer III frame of 128 kbit/s at 44.1 kHz: 417 bytes.
std::vector<uint8_t> Mp3Frame() {
    auto out = ByteList({0xFF, 0xFB, 0x90, 0x64});
    out.resize(417, 0x22);
    return out;
}

std::vector<uint8_t> LocalEntry(std::string_view name, uint32_t dataBytes) {
    auto out = Bytes({Text("PK\x03\x04"), ByteList({20, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Le32(0),
                      Le32(dataBytes), Le32(dataBytes), Le16(static_cast<uint16_t>(name.size())),
                      Le16(0), Text(name)});
    out.resize(out.size() + dataBytes, 'd');
    return out;
}

// Two stored entries, the second one's local header starting a sector.
std::vector<uint8_t> Zip(uint32_t directoryOffsetDelta, std::string_view comment) {
    const auto local = Bytes({LocalEntry("a.txt", 2 * kSector - 35), LocalEntry("b", 10)});
    const auto directoryAt = static_cast<uint32_t>(local.size());
    const auto central = Bytes({Text("PK\x01\x02"), std::vector<uint8_t>(24, 0), Le16(1), Le16(0),
                                Le16(0), std::vector<uint8_t>(12, 0), Text("b")});
    const auto end = Bytes({Text("PK\x05\x06"), Le16(0), Le16(0), Le16(1), Le16(1),
                            Le32(static_cast<uint32_t>(central.size())),
                            Le32(directoryAt + directoryOffsetDelta),
                            Le16(static_cast<uint16_t>(comment.size())), Text(comment)});
    return Bytes({local, central, end});
}

std::vector<uint8_t> Sqlite(uint32_t pages, uint32_t validFor) {
    auto out = Text(std::string("SQLite format 3", 16));
    out.resize(100, 0);
    out[16] = 2, out[17] = 0;  // 512-byte pages
    const auto put = [&](size_t at, uint32_t v) {
        std::copy_n(Be32(v).begin(), 4, out.begin() + at);
    };
    put(24, 7);
    put(28, pages);
    put(92, validFor);
    out.resize(pages * 512u, 0x44);
    return out;
}

std::vector<uint8_t> Be16(uint16_t v) {
    return ByteList({v >> 8, v & 0xFF});
}

// A big-endian TIFF entry of one SHORT or LONG value, or of `count` values at `offset`.
std::vector<uint8_t> TiffEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    return Bytes({Be16(tag), Be16(type), Be32(count),
                  type == 3 && count == 1 ? Bytes({Be16(static_cast<uint16_t>(value)), Be16(0)})
                                          : Be32(value)});
}

// A big-endian tiled TIFF: two tiles, the second the file's last bytes, their SHORT counts in
// the entry and their offsets after it; IFD0 chained to itself, with an Exif IFD whose ASCII
// value lies before the tiles.
std::vector<uint8_t> TiledTiff() {
    const uint32_t exifAt = 8 + 2 + 4 * 12 + 4;
    const uint32_t textAt = exifAt + 2 + 12 + 4;
    const uint32_t offsetsAt = textAt + 20;
    const uint32_t firstTile = offsetsAt + 8 + 100;
    auto out = Bytes({Text("MM"), Be16(42), Be32(8), Be16(4), TiffEntry(322, 3, 1, 16),
                      TiffEntry(324, 4, 2, offsetsAt), TiffEntry(325, 3, 2, 300 << 16 | 700),
                      TiffEntry(34665, 4, 1, exifAt), Be32(8)});
    out = Bytes({out, Be16(1), TiffEntry(0x9003, 2, 20, textAt), Be32(0)});
    out.resize(offsetsAt, 'T');  // the ASCII value
    out = Bytes({out, Be32(firstTile), Be32(firstTile + 300)});
    out.resize(firstTile + 1000, 0x77);
    return out;
}

// A raw file as Sony writes it: IFD0 names a private IFD, which names the encrypted block that
// ends the file.
std::vector<uint8_t> SonyRaw() {
    const uint32_t privateAt = 8 + 2 + 12 + 4;
    const uint32_t blockAt = privateAt + 2 + 2 * 12 + 4 + 60;
    auto out =
        Bytes({Text("MM"), Be16(42), Be32(8), Be16(1), TiffEntry(0xC634, 4, 1, privateAt), Be32(0),
               Be16(2), TiffEntry(0x7200, 4, 1, blockAt), TiffEntry(0x7201, 4, 1, 400), Be32(0)});
    out.resize(blockAt + 400, 0x5C);
    return out;
}

// A PSB (version 2) of one 8-bit channel of `rows` rows, PackBits-compressed.
std::vector<uint8_t> PackedPsb(uint16_t compression, uint32_t rows) {
    auto out = Bytes({Text("8BPS"), Be16(2), std::vector<uint8_t>(6, 0), Be16(1), Be32(rows),
                      Be32(64), Be16(8), Be16(1), Be32(0), Be32(4), Text("8BIM"), Be32(0), Be32(0),
                      Be16(compression)});
    for (uint32_t row = 0; row < rows; ++row)
        out = Bytes({out, Be32(2 + row % 5)});
    for (uint32_t row = 0; row < rows; ++row)
        out.resize(out.size() + 2 + row % 5, static_cast<uint8_t>(row));
    return out;
}

// A gzip member of `text` as gzip -9 writes it; its CRC spoiled when `badCrc`.
std::vector<uint8_t> GzipMember(std::string_view text, bool badCrc = false) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, text.size()) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (badCrc)
        out[out.size() - 8] ^= 1;
    return out;
}

// EBML elements of a one-byte size.
std::vector<uint8_t> Ebml(std::vector<uint8_t> id, std::vector<uint8_t> data) {
    return Bytes({id, ByteList({0x80 | static_cast<int>(data.size())}), data});
}

// A Matroska file written live: Segment and clusters of unknown size, blocks in the clusters.
std::vector<uint8_t> LiveMatroska() {
    const auto unknown = ByteList({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    const auto cluster = [&](int timestamp) {
        return Bytes({ByteList({0x1F, 0x43, 0xB6, 0x75}), unknown,
                      Ebml(ByteList({0xE7}), ByteList({timestamp})),
                      Ebml(ByteList({0xA3}), std::vector<uint8_t>(100, 0x31)),
                      Ebml(ByteList({0xA3}), std::vector<uint8_t>(90, 0x32))});
    };
    return Bytes(
        {Ebml(ByteList({0x1A, 0x45, 0xDF, 0xA3}), Ebml(ByteList({0x42, 0x82}), Text("webm"))),
         ByteList({0x18, 0x53, 0x80, 0x67}), unknown,
         Ebml(ByteList({0x15, 0x49, 0xA9, 0x66}), std::vector<uint8_t>(30, 0)), cluster(0),
         cluster(40), cluster(80)});
}

// An MPEG-2 program stream: packs of 14 bytes and two stuffing bytes, each with a video packet,
// then the program end code.
std::vector<uint8_t> MpegProgram() {
    std::vector<uint8_t> out;
    for (int pack = 0; pack < 3; ++pack) {
        out = Bytes({out, ByteList({0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xFA,
                                    0xFF, 0xFF})});
        if (pack == 0)
            out = Bytes({out, ByteList({0, 0, 1, 0xBB}), Be16(6), std::vector<uint8_t>(6, 0x80)});
        out = Bytes({out, ByteList({0, 0, 1, 0xE0}), Be16(600), std::vector<uint8_t>(600, 0x47)});
    }
    return Bytes({out, ByteList({0, 0, 1, 0xB9})});
}

struct WalkCase {
    std::string label;
    std::vector<uint8_t> file;
    uint64_t length;          // what carving must give
    bool randomAfter = true;  // random bytes follow the file, else the source ends with it
};

class StructureWalks : public CarvingTest {
  protected:
    void Check(const std::vector<WalkCase>& cases) {
        for (const WalkCase& c : cases) {
            SCOPED_TRACE(c.label);
            FreshContext();
            const size_t after = c.randomAfter ? 40 * kSector : 0;
            const size_t bytes = (c.file.size() + kSector - 1) / kSector * kSector + after;
            SyntheticImage image(bytes);
            image.Put(0, RandomBytes(bytes, 7)).Put(0, c.file);
            const Measured m = MeasureAt(image, 0);
            EXPECT_EQ(m.result, 0);
            EXPECT_EQ(m.length, c.length);
        }
    }
};

TEST_F(StructureWalks, FilesEndWhereTheirStructureEndsWhateverFollows) {
    const auto jpeg = Jpeg();
    const auto mp3 = Bytes({ByteList({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20}),
                            std::vector<uint8_t>(20, 0), std::vector<uint8_t>(30, 0), Mp3Frame(),
                            Mp3Frame(), Mp3Frame(), Text("TAG"), std::vector<uint8_t>(125, ' ')});
    const auto mp4 = Bytes({FileType(), Box("mdat", 3000), Box("moov", 700)});
    auto pdfStream = Text("%PDF-1.4\r\n1 0 obj\r\n<< /Length 600 >>\r\nstream\r\n");
    pdfStream.resize(kSector, ' ');
    const auto pdf =
        Bytes({pdfStream, ByteList({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}),
               std::vector<uint8_t>(600, 'x'), Text("\r\nendstream\r\nendobj\r\n%%EOF\r\n")});
    Check({
        {"jpeg past its thumbnail, stuffed bytes and restart markers", jpeg, jpeg.size()},
        {"png whose IEND crosses a sector boundary", Png(460), Png(460).size()},
        {"mp3: ID3v2 tag, zero padding, chained frames, ID3v1 tag", mp3, mp3.size()},
        {"mp4: the top-level boxes", mp4, mp4.size()},
        {"mp4 followed directly by another mp4", Bytes({mp4, FileType(), Box("moov", 8)}),
         mp4.size()},
        {"mp4 whose last box runs past the source ends after the whole ones",
         Bytes({mp4, Be32(1 << 30), Text("mdat")}), mp4.size(), false},
        {"zip whose second local header starts a sector, with its comment", Zip(0, "note"),
         Zip(0, "note").size()},
        {"pdf: a signature starting a sector inside a stream is its data", pdf, pdf.size()},
        {"sqlite: page size times page count", Sqlite(3, 7), 3 * kSector},
        {"tiff: tiles of SHORT counts, an Exif value, an IFD chained to itself", TiledTiff(),
         TiledTiff().size()},
        {"arw: the encrypted block of the private IFD", SonyRaw(), SonyRaw().size()},
        {"psb: 32-bit row counts of its PackBits image", PackedPsb(1, 300),
         PackedPsb(1, 300).size()},
        {"gzip: two members", Bytes({GzipMember("first member"), GzipMember("second")}),
         GzipMember("first member").size() + GzipMember("second").size()},
        {"gzip: a member whose CRC disagrees is not part of the file",
         Bytes({GzipMember("first member"), GzipMember("second", true)}),
         GzipMember("first member").size()},
        {"matroska: a live segment of clusters of unknown size", LiveMatroska(),
         LiveMatroska().size()},
        {"mpeg-2 program stream: packs with stuffing to the end code", MpegProgram(),
         MpegProgram().size()},
    });
}

TEST_F(StructureWalks, TheLengthRuleDecidesWhereTheStructureDoesNotHold) {
    const auto zip = Zip(1, "note");
    auto badChunk = Png(100);
    badChunk[8 + 25 + 4] = '1';  // the tEXt chunk's type is no longer letters
    Check({
        // The marker search of the rule finds IEND: it is followed by random bytes in its sector.
        {"png with a chunk type that is not letters", badChunk, 512, false},
        // The rule's scan ends at the sector that the second local header starts.
        {"zip whose end record names another directory", zip, 2 * kSector, false},
        {"sqlite whose page count is stale", Sqlite(3, 6), 3 * kSector, false},
        {"mp4 without a movie box: the marker scan", FileType(), kSector, false},
        {"psd of a zip-compressed image", PackedPsb(2, 4), kSector, false},
        {"gzip whose only member's CRC disagrees", GzipMember("text", true), kSector, false},
    });
}

TEST_F(StructureWalks, FormatsWithoutARowAreCarvedOnlyWhereTheirWalkEnds) {
    auto ogg = Text(std::string("OggS\0\2", 6));
    ogg.resize(kSector, 0x20);  // a first page whose CRC cannot hold
    auto flac = Bytes({Text("fLaC"), ByteList({0x80, 0, 0, 34})});
    flac.resize(kSector, 0x20);  // stream information, then no frame
    for (const auto& start : {ogg, flac}) {
        SyntheticImage image(4 * kSector);
        image.Put(0, start);
        EXPECT_EQ(MeasureAt(image, 0).result, err::kInvalidParameter);
    }
    // Their starts still end files of other types: a PSD measured by the rule's scan.
    SyntheticImage image(8 * kSector);
    image.Put(0, RandomBytes(8 * kSector, 3)).Put(0, PackedPsb(2, 4)).Put(3 * kSector, ogg);
    EXPECT_EQ(MeasureAt(image, 0).length, 3 * kSector);
}

TEST_F(StructureWalks, CancellingDuringAWalkCancelsTheMeasurement) {
    auto jpeg = Jpeg();
    jpeg.insert(jpeg.end() - 2, 300 * 1024, 0x12);  // entropy data over several windows
    SyntheticImage image(jpeg.size() + kSector);
    image.Put(0, jpeg);
    int calls = 0;
    Context().SetCallbacks(
        [](void* user, int, int, int, uint64_t, uint64_t, uint64_t, int) {
            return ++*static_cast<int*>(user) == 2 ? static_cast<int>(RESULT_CANCELLED) : 0;
        },
        &calls, 100);
    EXPECT_EQ(MeasureAt(image, 0).result, RESULT_CANCELLED);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace torvane
