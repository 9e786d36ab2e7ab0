// The sector dispatcher and the sweep around it on hand-made images in memory: MFT records inside
// a piece, across two pieces and flagged as folders; FAT directory sectors; carved files that
// reach past their piece; unreadable and partly readable pieces.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "deep/deep_scan_rig.h"
#include "deep/sector_dispatcher.h"
#include "fat/professional_fat_recovery.h"
#include "ntfs/ntfs_builder.h"
#include "ntfs/professional_ntfs_recovery.h"
#include "signature/file_type_recovery.h"
#include "support/loop_device.h"
#include "support/synthetic_image.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::DeepScanRig;
using testing::MftRecordBuilder;
using testing::SyntheticImage;

constexpr uint64_t kImageSectors = 1024;
constexpr uint16_t kDirectoryFlags = 0x0003;  // in use, directory
constexpr uint16_t kFileFlags = 0x0000;       // deleted file

// A picture made by ImageMagick, in the given format ("jpg", "png").
std::vector<uint8_t> Picture(const fs::path& folder, const std::string& extension) {
    const fs::path path = folder / ("picture." + extension);
    EXPECT_EQ(testing::RunCommand(
                  {"convert", "-seed", "3", "-size", "96x64", "plasma:fractal", path.string()})
                  .exitCode,
              0);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> FileRecord(uint32_t number, uint16_t flags, std::u16string_view name,
                                uint64_t size) {
    return MftRecordBuilder(number, flags)
        .FileName(5, name, 1, size)
        .NonResidentData({{4, 300}}, size)
        .Build();
}

// A deep engine over the bytes, with no file system the factory knows.
std::unique_ptr<CProfessionalRecovery> DeepOver(DeepScanRig& rig, const SyntheticImage& image,
                                                uint64_t badOffset = 0, uint64_t badLength = 0,
                                                size_t maxRead = 0) {
    auto engine = std::make_unique<CProfessionalRecovery>(rig.registry());
    EXPECT_EQ(engine->OpenSource(
                  [&image, badOffset, badLength, maxRead] {
                      SectorSource source;
                      auto device = image.ToDevice();
                      if (badLength != 0)
                          device->AddBadRange(badOffset, badLength);
                      device->SetMaxReadBytes(maxRead);
                      OpenMemorySource(std::move(device), image.size(), &source);
                      return source;
                  },
                  1001),
              0);
    return engine;
}

// Name and size of every listed record of `kind` under the root.
std::set<std::pair<std::string, uint64_t>> RootFiles(IFileRecoveryParse& engine, uint32_t kind) {
    std::vector<FoundFile> root;
    EXPECT_EQ(engine.ListChildren(nullptr, 0, &root), 0);
    std::set<std::pair<std::string, uint64_t>> files;
    for (const FoundFile& file : root) {
        if (file.engineKind == kind)
            files.emplace(std::string(file.Name()), file.size);
    }
    return files;
}

// A record inside a piece is parsed from the piece; one whose second half lies in the next
// 64 KiB piece is read again whole and gives the same result; a folder record is left alone.
TEST(SectorDispatcherTest, FileRecordsInsideAndAcrossPiecesFolderRecordsIgnored) {
    const std::u16string longName(150, u'n');
    const std::string longNameUtf8(150, 'n');
    SyntheticImage image(kImageSectors * 512);
    image.Put(10 * 512, FileRecord(40, kFileFlags, u"inside.txt", 5000));
    image.Put(127 * 512, FileRecord(41, kFileFlags, longName, 7000));
    image.Put(300 * 512, FileRecord(42, kFileFlags, longName + u"x", 9000));
    image.Put(200 * 512, MftRecordBuilder(43, kDirectoryFlags).FileName(5, u"folder").Build());

    DeepScanRig rig;
    auto engine = DeepOver(rig, image);
    ASSERT_EQ(engine->Scan(""), 0);
    const std::set<std::pair<std::string, uint64_t>> expected = {
        {"inside.txt", 5000}, {longNameUtf8, 7000}, {longNameUtf8 + "x", 9000}};
    EXPECT_EQ(RootFiles(*engine, engine_kind::kProfessionalNtfs), expected);
    EXPECT_TRUE(RootFiles(*engine, engine_kind::kSignature).empty());
}

// Parts opened on a memory image, ready for DispatchPiece.
struct DispatchRig {
    explicit DispatchRig(const SyntheticImage& image)
        : fat(rig.registry()), ntfs(rig.registry()), carver(rig.registry()) {
        EXPECT_EQ(rig.registry().StartNewLogFolder(), 0);
        source = image.ToSource();
        EXPECT_EQ(fat.OpenSource(image.ToSource(), 0, kImageSectors, 1001), 0);
        EXPECT_EQ(ntfs.OpenSource(image.ToSource(), 0, kImageSectors, 1001), 0);
        EXPECT_EQ(carver.OpenSource(image.ToSource(), 0, kImageSectors, 1001), 0);
        EXPECT_EQ(fat.BeginSearch(""), 0);
        EXPECT_EQ(ntfs.StartLog(""), 0);
        parts = {&ntfs, &fat, &carver, &source};
    }
    DispatchOutcome Dispatch(const SyntheticImage& image, uint64_t firstLba) {
        SweepCounters counters;
        counters.sectorsTotal = kImageSectors;
        return DispatchPiece(parts, image.bytes().subspan(firstLba * 512, 128 * 512), 128, firstLba,
                             512, &counters);
    }

    DeepScanRig rig;
    CProfessionalFatRecovery fat;
    CProfessionalNtfsRecovery ntfs;
    CFileTypeRecovery carver;
    SectorSource source;
    DispatchParts parts;
};

// A carved file that reaches past its piece hands the sectors beyond back as the overrun; the
// sweep goes on behind the file and finds the picture that follows it.
TEST(SectorDispatcherTest, CarvedFileReachingPastThePieceGivesTheOverrun) {
    DeepScanRig scratch;
    const std::vector<uint8_t> jpeg = Picture(scratch.temp(), "jpg");
    const std::vector<uint8_t> png = Picture(scratch.temp(), "png");
    const uint64_t jpegSectors = (jpeg.size() + 511) / 512;
    ASSERT_GT(120 + jpegSectors, 128u);
    SyntheticImage image(kImageSectors * 512);
    image.Put(120 * 512, jpeg);
    image.Put((120 + jpegSectors) * 512, png);

    DispatchRig rig(image);
    const DispatchOutcome outcome = rig.Dispatch(image, 0);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.overrun, 120 + jpegSectors - 128);
    EXPECT_EQ(rig.carver.GetItemCount(), 1u);

    DeepScanRig deep;
    auto engine = DeepOver(deep, image);
    ASSERT_EQ(engine->Scan(""), 0);
    const std::set<std::pair<std::string, uint64_t>> carved =
        RootFiles(*engine, engine_kind::kSignature);
    ASSERT_EQ(carved.size(), 2u);
    EXPECT_EQ(carved.begin()->first, "120.jpg");
    EXPECT_EQ(std::next(carved.begin())->first, std::to_string(120 + jpegSectors) + ".png");
}

// Cancelled while the carving engine measures a file, the sweep stops at the file's first sector:
// that is the position registered, and the resumed scan carves the file there, once.
TEST(SectorDispatcherTest, CancelWhileCarvingRegistersTheFilesFirstSector) {
    DeepScanRig rig;
    const std::vector<uint8_t> jpeg = Picture(rig.temp(), "jpg");
    SyntheticImage image(kImageSectors * 512);
    image.Put(300 * 512, jpeg);  // in the third piece
    const fs::path path = rig.temp() / "volume.img";
    image.WriteTo(path);

    // The first report past the second piece comes from the carving engine, measuring.
    struct CancelInThirdPiece {
        static int Callback(void*, int, int, int, uint64_t done, uint64_t, uint64_t, int) {
            return done > 256 ? RESULT_CANCELLED : err::kSuccess;
        }
    };
    auto engine = rig.OpenImage(path);
    ASSERT_EQ(engine->SetCallbacks(CancelInThirdPiece::Callback, nullptr, nullptr, 100), 0);
    ASSERT_EQ(engine->Scan(""), RESULT_CANCELLED);
    EXPECT_TRUE(RootFiles(*engine, engine_kind::kSignature).empty());
    ASSERT_EQ(rig.registry().entries().size(), 1u);
    const SweepState registered = rig.registry().entries().front().sweep;
    EXPECT_EQ(registered.extentStart, 0u);
    EXPECT_EQ(registered.extentDone, 300u);
    EXPECT_EQ(registered.sectorsDone, 300u);
    engine.reset();

    rig.Reload();
    engine = rig.OpenImage(path);
    ASSERT_TRUE(engine->Resuming());
    ASSERT_EQ(engine->Scan(""), 0);
    const std::set<std::pair<std::string, uint64_t>> carved =
        RootFiles(*engine, engine_kind::kSignature);
    ASSERT_EQ(carved.size(), 1u);
    EXPECT_EQ(carved.begin()->first, "300.jpg");
}

// Sectors that start FAT folders go to the lost-directory engine and to no other part.
TEST(SectorDispatcherTest, DirectorySectorGoesToTheLostDirectoryEngineOnly) {
    SyntheticImage image(kImageSectors * 512);
    const auto entry = [&](uint64_t lba, int index, std::string_view name83, uint8_t attributes,
                           uint16_t cluster, uint32_t size) {
        const uint64_t at = lba * 512 + static_cast<uint64_t>(index) * 32;
        image.PutText(at, name83).PutU8(at + 11, attributes);
        image.PutLe16(at + 14, 0x6000).PutLe16(at + 16, 0x5A21).PutLe16(at + 18, 0x5A21);
        image.PutLe16(at + 22, 0x6000).PutLe16(at + 24, 0x5A21);
        image.PutLe16(at + 26, cluster).PutLe32(at + 28, size);
    };
    entry(50, 0, ".          ", 0x10, 3, 0);
    entry(50, 1, "..         ", 0x10, 0, 0);
    entry(50, 2, "REPORT  TXT", 0x20, 4, 1000);
    // A second folder start two clusters on gives the layout (8 sectors per cluster).
    entry(66, 0, ".          ", 0x10, 5, 0);
    entry(66, 1, "..         ", 0x10, 3, 0);
    entry(66, 2, "NOTES   TXT", 0x20, 6, 2000);

    DispatchRig rig(image);
    EXPECT_EQ(rig.Dispatch(image, 0).result, 0);
    ASSERT_EQ(rig.fat.FinishSearch(), 0);
    EXPECT_EQ(rig.carver.GetItemCount(), 0u);
    EXPECT_EQ(rig.ntfs.GetItemCount(), 0u);
    EXPECT_GT(rig.fat.GetItemCount(), 0u);
}

// A piece that cannot be read at all is skipped; of a piece read in part, the sectors that
// arrived are examined. Files after the damage are found either way.
TEST(SectorDispatcherTest, UnreadablePiecesAreSkippedAndTheSweepGoesOn) {
    DeepScanRig scratch;
    const std::vector<uint8_t> jpeg = Picture(scratch.temp(), "jpg");
    SyntheticImage image(kImageSectors * 512);
    image.Put(140 * 512, jpeg);  // piece 1, before its damage
    image.Put(300 * 512, jpeg);  // piece 2, unreadable
    image.Put(700 * 512, jpeg);  // piece 5, behind all damage
    struct Case {
        const char* what;
        uint64_t badOffset;
        size_t maxRead;
        std::set<std::string> found;
    };
    const Case cases[] = {
        {"whole pieces fail", 230 * 512, 0, {"700.jpg"}},
        {"reads continue up to the damage", 230 * 512, 4096, {"140.jpg", "700.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeepScanRig rig;
        auto engine = DeepOver(rig, image, c.badOffset, 100 * 512, c.maxRead);
        ASSERT_EQ(engine->Scan(""), 0);
        std::set<std::string> found;
        for (const auto& [name, size] : RootFiles(*engine, engine_kind::kSignature))
            found.insert(name);
        EXPECT_EQ(found, c.found);
    }
}

}  // namespace
}  // namespace torvane
