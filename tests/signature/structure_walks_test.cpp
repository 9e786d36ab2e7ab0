// Structure walks: the end a file's own structure gives, whatever follows it; the length rule
// again when the structure does not parse or runs past the source; cancelling inside a walk.
// Real files of each format are carved from a raw disk by carve_disk_test.py; these cases are
// the corners those files do not reach.
#include <gtest/gtest.h>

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
    });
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
