// Length rules: header sizes, end markers with their alignment, the "smaller of" rules, the
// shared scan loop (boundaries, caps, failed reads, the end of the source, progress and
// cancellation) and the MPEG boundary variant.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "carving_fixture.h"
#include "engine/recovery_engine.h"

namespace torvane {
namespace {

using testing::ByteList;
using testing::CarvingTest;
using testing::Measured;
using testing::SyntheticImage;

// Checks the length the carver gives a file, whether it comes from header fields, a directory, an
// end marker or a scan that stops at the next file. Tables of RuleCase go through
// LengthRules::Check, which builds an image per case and measures it at sector 0, while other
// tests change one image step by step and measure it again. The progress tests register a callback
// on the shared CarveContext and pass their counters straight to IdentifyAndMeasure. With 512-byte
// sectors the scan reads chunks of 128 sectors, starting after the candidate sector, and many
// expected numbers follow from that.
const std::vector<uint8_t> kPng = ByteList({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});

constexpr uint64_t kSector = 512;

// A PNG signature at a sector start plays the part of the next file, which ends a scan.
void PutPng(SyntheticImage& image, uint64_t lba) {
    image.Put(lba * kSector, kPng);
}
void PutJfif(SyntheticImage& image, uint64_t lba) {
    image.Put(lba * kSector, ByteList({0xFF, 0xD8, 0xFF, 0xE0})).PutText(lba * kSector + 6, "JFIF");
}

// One table row: build fills an image of the given size, and type and length are what measuring
// sector 0 must return. The length may exceed the image, because some rules follow the header
// alone.
struct RuleCase {
    std::string label;
    uint64_t sectors;  // image size
    std::function<void(SyntheticImage&)> build;
    int type;
    uint64_t length;
};

class LengthRules : public CarvingTest {
  protected:
    void Check(const std::vector<RuleCase>& cases) {
        for (const RuleCase& c : cases) {
            FreshContext();
            SyntheticImage image(c.sectors * kSector);
            c.build(image);
            const Measured m = MeasureAt(image, 0);
            EXPECT_EQ(m.result, 0) << c.label;
            EXPECT_EQ(m.type, c.type) << c.label;
            EXPECT_EQ(m.length, c.length) << c.label;
        }
    }
};

// Identifies the ASF object that holds the file size and flags.
const std::vector<uint8_t> kFileProperties =
    ByteList({0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20,
              0x53, 0x65});

// The ASF header object's own fields take 30 bytes, so the file properties begin there. Inside
// them the 64-bit size is at 40 and the flags at 88, which are bytes 70 and 118 of the file. Bit 0
// of the flags marks a broadcast, whose size is not used.
void PutAsf(SyntheticImage& image, uint64_t size, uint32_t flags) {
    image.Put(0, ByteList({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA,
                           0x00, 0x62, 0xCE, 0x6C}));
    image.Put(30, kFileProperties).PutLe64(30 + 40, size).PutLe32(30 + 88, flags);
}

TEST_F(LengthRules, HeaderSizeRulesReadTheHeaderAloneWithTheirLimits) {
    const auto riff = [](const char* form, uint32_t size) {
        // The values are captured by copy because the builder runs later, inside Check, when the
        // parameters of riff are gone.
        return [form, size](SyntheticImage& s) {
            s.PutText(0, "RIFF").PutLe32(4, size).PutText(8, form);
            PutPng(s, 1);  // never looked at: the header decides
        };
    };
    const auto swf = [](const char* magic, uint32_t size) {
        return
            [magic, size](SyntheticImage& s) { s.PutText(0, magic).PutU8(3, 5).PutLe32(4, size); };
    };
    const auto bmp = [](uint32_t size) {
        return [size](SyntheticImage& s) { s.PutText(0, "BM").PutLe32(2, size).PutLe32(14, 40); };
    };
    const auto cab = [](uint32_t size) {
        return [size](SyntheticImage& s) { s.PutText(0, "MSCF").PutLe32(8, size); };
    };
    // RIFF sizes leave out their first 8 bytes, so 1000 gives 1008, and 0xFFFFFFFF needs a 64-bit
    // sum or it would wrap to 7. Oversized values are capped at 256 MiB for ASF and plain SWF, 128
    // MiB for BMP and 1 GiB for cabinets. A broadcast or a compressed SWF gives no usable length,
    // so one sector is returned. The image has only 2048 bytes, so 9999 and 70000 also show that
    // these lengths are not cut to the source.
    Check({
        {"wave", 4, riff("WAVEfmt ", 1000), 21, 1008},
        {"avi", 4, riff("AVI LIST", 0xFFFFFFFF), 22, 0xFFFFFFFFull + 8},
        {"asf", 4, [](SyntheticImage& s) { PutAsf(s, 123456, 0); }, 24, 123456},
        {"asf broadcast", 4, [](SyntheticImage& s) { PutAsf(s, 123456, 1); }, 24, 512},
        {"asf above 4 GiB", 4, [](SyntheticImage& s) { PutAsf(s, 1ull << 32, 0); }, 24, 256 << 20},
        {"asf without file properties", 4,
         [](SyntheticImage& s) {
             PutAsf(s, 100, 0);
             // Spoils the first byte of the identifier, so the size of 100 is not found and one
             // sector results.
             s.PutU8(30, 0);
         },
         24, 512},
        {"swf plain", 4, swf("FWS", 9999), 26, 9999},
        {"swf plain huge", 4, swf("FWS", 0xFFFFFFFF), 26, 256 << 20},
        {"swf compressed", 4,
         [](SyntheticImage& s) { s.PutText(0, "CWS").PutU8(3, 9).PutLe32(4, 9999); }, 26, 512},
        {"bmp", 4, bmp(70000), 29, 70000},
        {"bmp huge", 4, bmp(0xFFFFFFFF), 29, 128 << 20},
        {"cabinet", 4, cab(3000), 33, 3000},
        {"cabinet huge", 4, cab(0xF0000000), 33, 1ull << 30},
    });
}

TEST_F(LengthRules, DirectoriesGiveTheEndOfTheFarthestPart) {
    const auto icon = [](SyntheticImage& s) {
        s.Put(0, ByteList({0, 0, 1, 0})).PutLe16(4, 2);
        // Each entry stores its size before its offset. The second icon starts at 138, just where
        // the first ends, and its 200 bytes run to 338.
        s.PutLe32(6 + 8, 100).PutLe32(6 + 12, 38).PutLe32(22 + 8, 200).PutLe32(22 + 12, 138);
    };
    const auto truetype = [](SyntheticImage& s) {
        s.Put(0, ByteList({0, 1, 0, 0, 0, 2})).PutLe16(6, 32).PutLe16(8, 1).PutLe16(10, 1);
        const auto be32 = [&s](uint64_t at, uint32_t v) {
            s.Put(at,
                  ByteList({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}));
        };
        be32(12 + 8, 5000), be32(12 + 12, 40);  // ends at 5040
        be32(28 + 8, 44), be32(28 + 12, 3000);  // ends at 3044
        // The directory takes 12 + 2 * 16 = 44 bytes, so this is the start of the second table's
        // data.
        s.Put(44, ByteList({0, 1, 0, 0}));
    };
    // The winning end comes from the second entry of the icon but from the first record of the
    // font. 5040 also lies past the 2048-byte image.
    Check({{"icon", 4, icon, 46, 338}, {"truetype", 4, truetype, 45, 5040}});
}

TEST_F(LengthRules, EndMarkersEndTheFileJustPastThem) {
    const auto at = [](uint64_t offset, std::vector<uint8_t> bytes) {
        return [offset, bytes](SyntheticImage& s) { s.Put(offset, bytes); };
    };
    const auto text = [](uint64_t offset, std::string t) {
        return [offset, t](SyntheticImage& s) { s.PutText(offset, t); };
    };
    const auto with = [](std::vector<std::function<void(SyntheticImage&)>> steps) {
        return [steps](SyntheticImage& s) {
            for (const auto& step : steps)
                step(s);
        };
    };
    const auto gif = text(0, "GIF89a");
    const auto png = at(0, kPng);
    const auto zip = at(0, ByteList({'P', 'K', 3, 4}));
    const auto rar = at(0, ByteList({'R', 'a', 'r', '!', 0x1A, 7, 0}));
    const auto sevenZip = at(0, ByteList({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}));
    const auto packBytes = ByteList({0, 0, 1, 0xBA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xBB});
    const auto pack = at(0, packBytes);
    const auto sequence = at(0, ByteList({0, 0, 1, 0xB3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xB8}));
    const auto eocd = ByteList({'P', 'K', 5, 6});
    const auto zipAt = [&](uint64_t lba) { return at(lba * 512, ByteList({'P', 'K', 3, 4})); };
    const auto tag = ByteList({'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07});
    const std::string sevenEnd("\x00\x07\x0B\x01\x00\x01\x23\x03\x01\x01\x05\x5D", 12);
    Check({
        {"gif trailer in the candidate", 8, with({gif, at(100, {0, 0x3B})}), 31, 102},
        {"gif trailer unaligned, then aligned", 8,
         with({gif, at(100, {0, 0x3B, 7}), at(3 * 512 + 50, {0, 0x3B}), at(3 * 512 + 60, {9}),
               at(5 * 512 + 20, {0, 0x3B})}),
         31, 5 * 512 + 22},
        {"png end at a sector end", 8,
         with({png, text(3 * 512 + 504, "IEND\xAE\x42\x60\x82"), at(4 * 512, {5})}), 30, 4 * 512},
        {"rar end block", 8,
         with({rar, at(2 * 512 + 10, ByteList({0xC4, 0x3D, 0x7B, 0, 0x40, 7, 0}))}), 37,
         2 * 512 + 17},
        {"zip end record with a comment", 8,
         with({zip, at(3 * 512 + 100, eocd), text(3 * 512 + 122, "a comment")}), 35, 3 * 512 + 122},
        {"zip takes the chunk's last end record", 8,
         with({zip, at(2 * 512, eocd), at(5 * 512 + 7, eocd)}), 35, 5 * 512 + 29},
        {"zip ends before the next file, whose end record does not count", 8,
         with({zip, at(2 * 512, eocd), zipAt(4), at(5 * 512 + 7, eocd)}), 35, 2 * 512 + 22},
        {"7-zip end", 8, with({sevenZip, text(4 * 512 + 3, sevenEnd)}), 34, 4 * 512 + 30},
        {"pdf ends at the end of file that no more of the document follows", 8,
         with({text(0, "%PDF-1.4"), text(512 + 5, "trailer"), text(2 * 512 + 5, "%%EOF"),
               text(3 * 512, "%%EOF")}),
         8, 2 * 512 + 10},
        {"pdf goes on after an end of file that an update follows, with its line end", 8,
         with({text(0, "%PDF-1.4"), text(512, "%%EOF\n7 0 obj"), text(4 * 512, "%%EOF\r\n")}), 8,
         4 * 512 + 7},
        {"pdf with only a trailer", 8, with({text(0, "%PDF-1.4"), text(6 * 512 + 9, "trailer")}), 8,
         6 * 512 + 16},
        {"mp4 produced marker", 8,
         with({text(4, "ftypisom"), text(2 * 512 + 40, "freeIsoMedia File Produced by x")}), 18,
         2 * 512 + 40 + 31},
        {"realmedia index", 8,
         with({text(0, ".RMF"),
               at(2 * 512 + 10, ByteList({'I', 'N', 'D', 'X', 0, 0, 0, 0x14, 0, 0,
                                          0,   0,   0,   0,   0, 2, 0, 0,    0, 0}))}),
         23, 2 * 512 + 30},
        {"ape header and footer", 8,
         with({text(0, "MAC "), at(2 * 512, tag), at(3 * 512 + 64, tag)}), 25, 3 * 512 + 96},
        {"ape lone footer ends with the chunk", 16,
         with({text(0, "MAC "), at(2 * 512, tag), [](SyntheticImage& s) { PutPng(s, 9); }}), 25,
         9 * 512},
        {"mpeg program end; pack headers do not cut", 16,
         with({pack, at(3 * 512, packBytes), at(6 * 512 + 100, ByteList({0, 0, 1, 0xB9}))}), 15,
         6 * 512 + 104},
        {"mpeg program cut at a picture", 16,
         with({pack, [](SyntheticImage& s) { PutPng(s, 4); },
               at(6 * 512 + 100, ByteList({0, 0, 1, 0xB9}))}),
         15, 4 * 512},
        {"mpeg sequence end", 16,
         with({sequence, at(2 * 512, ByteList({0, 0, 1, 0xB9, 1})),
               at(7 * 512 + 508, ByteList({0, 0, 1, 0xB7}))}),
         15, 8 * 512},
    });
}

TEST_F(LengthRules, JpegEndsAtAnAlignedEndMarkerInItsFirstSector) {
    // With 2048-byte sectors the marker at 1000 and everything up to 2047 belong to the first
    // sector, while byte 2053 is in the next.
    SyntheticImage image(8 * 2048);
    PutJfif(image, 0);
    image.Put(1000, ByteList({0xFF, 0xD9}));
    image.PutU8(2048 + 5, 1);  // not looked at
    const Measured m = MeasureAt(image, 0, 2048);
    EXPECT_EQ(m.length, 1002u);
}

TEST_F(LengthRules, JpegAndMp3TakeTheSmallerOfTheirCandidateEndAndTheScan) {
    // A candidate end at byte 100000, a header in the 300th sector after the first.
    SyntheticImage jpeg(400 * kSector);
    PutJfif(jpeg, 0);
    PutPng(jpeg, 300);
    EXPECT_EQ(MeasureAt(jpeg, 0).length, 300 * kSector);
    // The two marker bytes end at 100000, below the 153600 where the PNG starts, so the marker now
    // decides.
    jpeg.Put(99998, ByteList({0xFF, 0xD9}));
    EXPECT_EQ(MeasureAt(jpeg, 0).length, 100000u);
    // A later chunk's candidate replaces it; one past the boundary does not count.
    jpeg.Put(140000, ByteList({0xFF, 0xD9})).Put(140002, std::vector<uint8_t>(512, 0));
    // This marker is at 154142, behind the PNG at 153600, so 140002 stands.
    jpeg.Put(301 * kSector + 30, ByteList({0xFF, 0xD9}));
    EXPECT_EQ(MeasureAt(jpeg, 0).length, 140002u);
    // An unaligned first FF D9 in a chunk leaves that chunk without candidate.
    jpeg.Put(140000, ByteList({0xFF, 0xD8})).Put(130000, ByteList({0xFF, 0xD9, 0x11}));
    EXPECT_EQ(MeasureAt(jpeg, 0).length, 100000u);

    // The filler is 0x55, so no zeros follow a TAG placed here: an MP3 candidate does not need the
    // zero padding that a JPEG one does.
    SyntheticImage mp3(64 * kSector, 0x55);
    mp3.PutText(0, "ID3").Put(3, ByteList({3, 0, 0, 0, 0, 0}));
    PutPng(mp3, 20);
    EXPECT_EQ(MeasureAt(mp3, 0).length, 20 * kSector);
    // An ID3v1 tag is 128 bytes long, so the candidate end is 5000 + 128 = 5128, below the scan's
    // 10240.
    mp3.PutText(5000, "TAG");
    EXPECT_EQ(MeasureAt(mp3, 0).length, 5128u);
    // 10230 + 128 = 10358 would pass the boundary at 10240, so this tag does not replace the
    // earlier candidate.
    mp3.PutText(20 * kSector - 10, "TAG");  // the candidate lies past the scan's end
    EXPECT_EQ(MeasureAt(mp3, 0).length, 5128u);
}

TEST_F(LengthRules, ScanEndsAtBoundariesOfEitherKind) {
    SyntheticImage image(32 * kSector, 0x11);
    image.PutText(0, "8BPS");
    image.PutText(7 * kSector, "FILE0");  // an NTFS file record
    EXPECT_EQ(MeasureAt(image, 0).length, 7 * kSector);
    // The file record at sector 7 is still there, but the scan stops at the first boundary it
    // meets.
    PutPng(image, 3);
    EXPECT_EQ(MeasureAt(image, 0).length, 3 * kSector);
    // The context is left at the sector that ended the scan, not at the candidate.
    EXPECT_EQ(Context().currentLba, 3u);
}

TEST_F(LengthRules, ScanStopsAtTheCapAndReachesTheEndOfTheSource) {
    // MIDI has the smallest cap: 8 MiB after the candidate sector.
    SyntheticImage midi((9u << 20) / kSector * kSector);
    // PutLe32 stores 0x06000000 as 00 00 00 06, which is 6 in the big-endian order of MIDI.
    midi.PutText(0, "MThd").PutLe32(4, 0x06000000).PutU8(11, 1).PutText(14, "MTrk");
    midi.Put(18, ByteList({0x7F, 0xFF, 0xFF, 0xFF}));  // a track longer than the cap
    // The cap gives 512 + 8388608 = 8389120 bytes. The image is 9 MiB, so the end of the source
    // cannot be what stops it.
    EXPECT_EQ(MeasureAt(midi, 0).length, kSector + (8u << 20));

    // A file running into the source's last partial chunk keeps its tail.
    SyntheticImage tail(150 * kSector, 0x22);
    tail.PutText(0, "8BPS");
    // After sectors 1 to 128 only 129 to 149 are left, so the last read has to be shortened
    // instead of failing.
    EXPECT_EQ(MeasureAt(tail, 0).length, 150 * kSector);
    EXPECT_EQ(MeasureAt(tail, 149).type, -1);
    // The same with 4096-byte sectors on an image, whose sector count is in 512-byte units.
    SyntheticImage tail4k(30 * 4096, 0x22);
    tail4k.PutText(20 * 4096, "8BPS");
    SectorSource source = tail4k.ToSource();
    // Sectors 20 to 29 remain, 40960 bytes. The source counts 240 units of 512 bytes, so that
    // count has to be converted before it can limit 4096-byte sectors.
    EXPECT_EQ(MeasureAt(source, tail4k, 20, 4096).length, 10 * 4096u);
}

TEST_F(LengthRules, FailedReadEndsTheScanWithTheLengthSoFar) {
    SyntheticImage image(400 * kSector, 0x22);
    image.PutText(0, "8BPS");
    auto device = image.ToDevice();
    // One bad spot costs its whole chunk: sectors 129 to 199 are readable but are not counted.
    device->AddBadRange(200 * kSector, 1);
    SectorSource source;
    OpenMemorySource(std::move(device), image.size(), &source);
    // Chunks of 128 sectors: 1..128 arrive, 129..256 fail.
    EXPECT_EQ(MeasureAt(source, image, 0).length, 129 * kSector);
}

// Collects what each call reports and tells the callback when to stop. stopAtCall counts from 1,
// so the default of 0 never matches and the scan runs on.
struct ProgressLog {
    std::vector<int> values;
    std::vector<uint64_t> done;
    int stopAtCall = 0;
    int stopValue = 0;
};

int RecordProgress(void* user, int progress, int scale, int, uint64_t done, uint64_t total,
                   uint64_t found, int) {
    auto* log = static_cast<ProgressLog*>(user);
    // These are the fixed values MeasureWithProgress passes in, so this callback suits only scans
    // started there.
    EXPECT_EQ(scale, 90);
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(found, 7u);
    log->values.push_back(progress);
    log->done.push_back(done);
    // The value was stored first, so the size is the number of the current call. Returning 0 lets
    // the scan go on.
    return static_cast<int>(log->values.size()) == log->stopAtCall ? log->stopValue : 0;
}

Measured MeasureWithProgress(CarveContext& context, SyntheticImage& image, ProgressLog& log) {
    context.SetCallbacks(RecordProgress, &log, 90);
    SectorSource source = image.ToSource();
    Measured m;
    m.result = IdentifyAndMeasure(context, 512, source, image.Sector(0), 0, 100, 1000, 5, 7,
                                  &m.name, &m.type, &m.length);
    return m;
}

TEST_F(LengthRules, ScanReportsProgressPerChunkAndStopsWhenTheCallbackSaysSo) {
    SyntheticImage image(600 * kSector, 0x33);
    image.PutText(0, "MMMD");  // a plain scan: no structure walk reads ahead
    ProgressLog all;
    Measured m = MeasureWithProgress(Context(), image, all);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.length, 600 * kSector);
    EXPECT_EQ(all.done, (std::vector<uint64_t>{228, 356, 484, 612, 699}));
    EXPECT_EQ(all.values, (std::vector<int>{32, 45, 58, 71, 79}));

    ProgressLog other;
    other.stopAtCall = 2;
    other.stopValue = 5;
    m = MeasureWithProgress(Context(), image, other);
    EXPECT_EQ(m.result, 0);  // only this scan ends early
    EXPECT_EQ(m.length, 129 * kSector);

    ProgressLog cancel;
    cancel.stopAtCall = 3;
    cancel.stopValue = RESULT_CANCELLED;
    m = MeasureWithProgress(Context(), image, cancel);
    EXPECT_EQ(m.result, RESULT_CANCELLED);
    EXPECT_EQ(cancel.values.size(), 3u);
}

TEST_F(LengthRules, ProgressWithoutTotalDoesNotDivideByZero) {
    // A type measured by its rule's scan alone: no structure walk reads a window first.
    SyntheticImage image(8 * kSector, 0x33);
    image.PutText(0, "MMMD");
    ProgressLog log;
    Context().SetCallbacks(
        [](void* user, int progress, int, int, uint64_t, uint64_t, uint64_t, int) {
            static_cast<ProgressLog*>(user)->values.push_back(progress);
            return 0;
        },
        &log, 90);
    SectorSource source = image.ToSource();
    Measured m;
    EXPECT_EQ(IdentifyAndMeasure(Context(), 512, source, image.Sector(0), 0, 0, 0, 0, 0, &m.name,
                                 &m.type, &m.length),
              0);
    EXPECT_EQ(log.values, std::vector<int>{10});
}

TEST_F(LengthRules, MpegVariantLetsFurtherMpegHeadersThrough) {
    SyntheticImage pack(512);
    pack.Put(0, ByteList({0, 0, 1, 0xBA})).Put(20, ByteList({0, 0, 1, 0xBB}));
    SyntheticImage png(512);
    png.Put(0, kPng);
    SyntheticImage boot(512);
    boot.Put(0, ByteList({0xEB, 0x58, 0x90})).PutText(3, "MSWIN4.1");
    EXPECT_TRUE(IsBoundarySector(Context(), pack.bytes()));
    EXPECT_FALSE(IsMpegBoundarySector(Context(), pack.bytes()));
    EXPECT_TRUE(IsMpegBoundarySector(Context(), png.bytes()));
    EXPECT_TRUE(IsMpegBoundarySector(Context(), boot.bytes()));
}

}  // namespace
}  // namespace torvane
