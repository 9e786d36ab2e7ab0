// The lost-record engine on single records: which sectors may start a file record, the cluster
// size estimates, which known MFT owns a record, and hostile records.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ntfs/ntfs_builder.h"
#include "ntfs/professional_ntfs_recovery.h"
#include "platform/binary.h"
#include "results/scan_log_registry.h"
#include "support/counting_device.h"
#include "support/engine_tree.h"
#include "support/fixture_manifest.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error; FirstRecord then finds
// nothing, and the emptiness checks in the test fail.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The raw bytes of the first file record of a real image (the $MFT record, as it lies on disk).
std::vector<uint8_t> FirstRecord(const fs::path& image, size_t recordBytes) {
    const std::vector<uint8_t> bytes = ReadAll(image);
    // Only sector starts are searched, and the bound makes sure a whole record still follows, so
    // an empty result means that no complete record was found.
    for (size_t at = 0; at + recordBytes <= bytes.size(); at += 512) {
        if (bytes[at] == 'F' && bytes[at + 1] == 'I' && bytes[at + 2] == 'L' &&
            bytes[at + 3] == 'E') {
            return {bytes.begin() + static_cast<ptrdiff_t>(at),
                    bytes.begin() + static_cast<ptrdiff_t>(at + recordBytes)};
        }
    }
    return {};
}

// Each row copies a real record, changes at most one field and asks whether the sector may start a
// file record. The record size has to suit the sector size as well: 1 KiB goes with 512-byte
// sectors and 4 KiB with 4096-byte ones, and the swapped pairs are refused.
TEST(ProfessionalNtfsRecordTest, CandidateTestOnRealAndPatchedRecords) {
    const std::vector<uint8_t> small = FirstRecord(FixtureImagePath("ntfs512"), 1024);
    const std::vector<uint8_t> large = FirstRecord(FixtureImagePath("ntfs4k"), 4096);
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(large.empty());
    struct Case {
        const char* what;
        const std::vector<uint8_t>* record;
        int bytesPerSector;
        size_t patchAt;  // SIZE_MAX: unpatched
        uint32_t value;
        size_t width;
        bool candidate;
    };
    const size_t none = SIZE_MAX;
    // The signature patch spells FILX in little-endian order, so one wrong letter is enough. Bytes
    // in use at 0x18 may equal the record size but not exceed it, while the allocated size at 0x1C
    // must match it. 0x1FE is the last word of the first 512-byte stride, where the update
    // sequence number has to be repeated, in a 4 KiB record too. The flags at 0x16 do not affect
    // the answer.
    const Case cases[] = {
        {"1 KiB record, 512-byte sectors", &small, 512, none, 0, 0, true},
        {"1 KiB record, 4096-byte sectors", &small, 4096, none, 0, 0, false},
        {"4 KiB record, 4096-byte sectors", &large, 4096, none, 0, 0, true},
        {"4 KiB record, 512-byte sectors", &large, 512, none, 0, 0, false},
        {"signature", &small, 512, 0, 0x584C4946, 4, false},
        {"bytes in use equal to the record", &small, 512, 0x18, 1024, 4, true},
        {"bytes in use above the record", &small, 512, 0x18, 1025, 4, false},
        {"bytes allocated differ", &small, 512, 0x1C, 2048, 4, false},
        {"sequence number torn at 0x1FE", &small, 512, 0x1FE, 0xBEEF, 2, false},
        {"sequence number torn, 4 KiB", &large, 4096, 0x1FE, 0xBEEF, 2, false},
        {"directory flag", &small, 512, 0x16, 3, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per row keeps one patch from carrying over into the next.
        std::vector<uint8_t> record = *c.record;
        if (c.patchAt != none) {
            if (c.width == 2)
                StoreLe16(record, c.patchAt, static_cast<uint16_t>(c.value));
            else
                StoreLe32(record, c.patchAt, c.value);
        }
        EXPECT_EQ(IsMftRecordCandidate(record, c.bytesPerSector), c.candidate);
    }
    // The $MFT record is in use but no folder; flags 3 below add the folder bit.
    EXPECT_FALSE(IsMftDirectoryRecord(small));
    std::vector<uint8_t> folder = small;
    StoreLe16(folder, 0x16, 3);
    EXPECT_TRUE(IsMftDirectoryRecord(folder));
    // Fewer bytes than the first 512 cannot hold the repeated sequence number.
    EXPECT_FALSE(IsMftRecordCandidate(std::span(small).first(511), 512));
    // The flags at 0x16 lie behind these 16 bytes, so a record this short must be refused on its
    // length.
    EXPECT_FALSE(IsMftDirectoryRecord(std::span(small).first(0x10)));
}

// The guess is 8 up to 7 MiB, then 1 up to 512 MiB, 2 up to 1 GiB, 4 up to 2 GiB and 8 again
// above, for 512-byte sectors. The limits are inclusive, which is why rows come in pairs of a
// limit and one sector more.
TEST(ProfessionalNtfsRecordTest, InitialClusterGuessFollowsTheVolumeSize) {
    constexpr uint64_t kMiB = 2048;  // 512-byte sectors per MiB
    struct Case {
        uint64_t sectors;
        int bytesPerSector;
        int guess;
    };
    // The limits apply to the sector count whatever the sector size: 56 * 256 and 7 * 2048 are
    // both 14336 sectors, and 4096 * 256 equals 512 * 2048. So 56 MiB on 4096-byte sectors gets
    // the same guess as 7 MiB on 512-byte ones.
    const Case cases[] = {
        {7 * kMiB, 512, 8},           {7 * kMiB + 1, 512, 1},        {512 * kMiB, 512, 1},
        {512 * kMiB + 1, 512, 2},     {1024 * kMiB, 512, 2},         {1024 * kMiB + 1, 512, 4},
        {2048 * kMiB, 512, 4},        {2048 * kMiB + 1, 512, 8},     {0, 512, 8},
        {56 * 256, 4096, 8},          {56 * 256 + 1, 4096, 1},       {4096ULL * 256, 4096, 1},
        {4096ULL * 256 + 1, 4096, 2}, {16384ULL * 256 + 1, 4096, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sectors) + " sectors of " + std::to_string(c.bytesPerSector));
        EXPECT_EQ(InitialClusterGuess(c.sectors, c.bytesPerSector), c.guess);
    }
    EXPECT_EQ(MftRecordBytes(512), 1024);
    EXPECT_EQ(MftRecordBytes(4096), 4096);
}

// The map is keyed by the sector where an MFT starts. An MFT owns a record only if its extents
// place that record number at exactly the sector where it was found; holding the number is not
// enough. Without an owner, the answer falls back to the partition start passed in and a single
// made-up extent.
TEST(ProfessionalNtfsRecordTest, AttributesARecordToTheMftThatPlacesItExactlyThere) {
    using Map = std::map<uint64_t, std::vector<MftExtent>>;
    // 100 clusters of 8 sectors hold 400 records of 2 sectors each. Since 125000 * 8 = 1,000,000,
    // the map key used below, this partition starts at sector 0.
    const std::vector<MftExtent> first = {{100, 125000, false}};
    // A second volume's MFT in two pieces: records 0-199 at cluster 300000, records 200-399
    // 1000 clusters on.
    const std::vector<MftExtent> second = {{50, 300000, false}, {50, 1000, false}};
    struct Case {
        const char* what;
        Map map;
        uint32_t number;
        uint64_t sector;
        bool owned;
        uint64_t partitionStart;
        std::vector<MftExtent> extents;
    };
    // Record 52 lies 104 sectors into the MFT, hence sector 1,000,104. In the last row, record 250
    // is the 50th behind the first piece's 200, so it lies 8000 + 100 sectors behind the MFT
    // start; the first MFT also holds number 250, but at 1,000,500, and must be passed over. The
    // fallback extent has length 0 and a start cluster reckoned back from the record's sector,
    // such as (1,000,104 - 104 - 2048) / 8 = 124744.
    const Case cases[] = {
        {"record 52 of the known MFT", {{1'000'000, first}}, 52, 1'000'104, true, 0, first},
        {"no MFT known", {}, 52, 1'000'104, false, 2048, {{0, (1'000'104 - 104 - 2048) / 8}}},
        {"the MFT holds the number but elsewhere",
         {{1'000'000, first}},
         52,
         1'000'600,
         false,
         2048,
         {{0, (1'000'600 - 104 - 2048) / 8}}},
        {"beyond the MFT's extents",
         {{1'000'000, first}},
         500,
         1'001'000,
         false,
         2048,
         {{0, (1'001'000 - 1000 - 2048) / 8}}},
        {"the second MFT, second piece",
         {{1'000'000, first}, {2'500'000, second}},
         250,
         2'500'000 + 8000 + 100,
         true,
         2'500'000 - 2'400'000,
         second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 8 sectors per cluster, 2 sectors per record, and 2048 as the partition start to assume
        // when no MFT matches.
        const MftAttribution a = AttributeRecord(c.map, c.number, c.sector, 8, 2, 2048);
        EXPECT_EQ(a.owned, c.owned);
        EXPECT_EQ(a.partitionStart, c.partitionStart);
        EXPECT_EQ(a.extents, c.extents);
        // Through these extents the record maps back to where it was found.
        EXPECT_EQ(a.partitionStart + MapRecordThroughExtents(c.number, 2, a.extents, 8), c.sector);
    }
}

// A small volume with one file record whose data fills 10 clusters of 4 KiB, opened as a source
// of 8 MiB: the size alone suggests 1 sector per cluster.
class ProfessionalNtfsSyntheticTest : public ::testing::Test {
  protected:
    static constexpr uint32_t kFileNumber = 40;

    // The file and its record are in the image before the source is opened. A test that adds
    // records later opens the source and starts a log again, so that the engine meets the volume
    // with them in it.
    void SetUp() override {
        data_ = PatternBytes(40960, 7);
        volume_.PutBytes(volume_.FirstDataCluster(), data_);
        // Flags 0 make this a deleted file. Its name attribute and its data attribute both give
        // 40960 bytes, which is 10 clusters of 4096.
        volume_.PutRecord(
            kFileNumber,
            MftRecordBuilder(kFileNumber, 0)
                .FileName(5, u"ten clusters.bin", 1, 40960)
                .NonResidentData({{10, static_cast<int64_t>(volume_.FirstDataCluster())}}, 40960)
                .Build());
        ASSERT_EQ(
            engine_.OpenSource(volume_.image().ToSource(), 0, volume_.image().size() / 512, 1001),
            0);
        ASSERT_EQ(engine_.StartLog(""), 0);
    }

    // Returns a view into the image, not a copy, and reads past the device: handing a record to
    // the engine this way costs no device read and meets no bad range.
    std::span<const uint8_t> RecordAt(uint64_t sector) {
        return volume_.image().bytes().subspan(sector * 512, 1024);
    }

    // The order of these members matters: the registry is built from the directory and the engine
    // from the registry, and they are destroyed in reverse, so the engine goes first and the
    // directory last.
    TempDir dir_;
    ScanLogRegistry registry_{dir_ / "logs"};
    SyntheticNtfs volume_;
    CProfessionalNtfsRecovery engine_{registry_};
    std::vector<uint8_t> data_;
};

TEST_F(ProfessionalNtfsSyntheticTest, TakesTheClusterSizeFromTheRecordBeforeWritingItsOwn) {
    // 8 MiB are 16384 sectors, above the 7 MiB limit and below the 512 MiB one, hence 1.
    EXPECT_EQ(engine_.ClusterGuess(), 1);
    // The boot sector names the MFT at cluster 4: its runs are known from the open on.
    const uint64_t mftSector = SyntheticNtfs::kMftCluster * SyntheticNtfs::kSectorsPerCluster;
    ASSERT_EQ(engine_.MftMap().count(mftSector), 1U);
    const uint64_t sector = volume_.RecordOffset(kFileNumber) / 512;
    ASSERT_TRUE(IsMftRecordCandidate(RecordAt(sector), 512));
    // Pass 0 handles a record met during the scan; the requested number is of use in the folder
    // pass only and stays 0 here.
    ASSERT_EQ(engine_.ProcessRecord(RecordAt(sector), sector, 0, 0), 0);
    // The record itself speaks for 8: 40960 bytes over 10 clusters are 4096 bytes, or 8 sectors,
    // each.
    EXPECT_EQ(engine_.ClusterGuess(), 8);
    ASSERT_EQ(engine_.FolderPass(), 0);

    const ListedTree tree = ListTree(engine_);
    ASSERT_EQ(tree.count("/ten clusters.bin"), 1U);
    const FoundFile& file = tree.at("/ten clusters.bin").record;
    // The listed entry must carry the corrected size, not the guess of 1 sector held before the
    // record was processed.
    EXPECT_EQ(file.clusterSize, 4096U);
    EXPECT_EQ(file.engineKind, 2U);
    EXPECT_EQ(file.entrySector, sector);
    EXPECT_EQ(file.partitionStart, 0U);
    EXPECT_EQ(file.size, 40960U);
    // The copy shows that the cluster size is really used: the data starts at cluster 21, which is
    // sector 168 with 8 sectors per cluster but sector 21 with the first guess.
    ASSERT_EQ(engine_.Recover(&file, dir_ / "out" / "ten.bin", 0), 0);
    EXPECT_EQ(ReadAll(dir_ / "out" / "ten.bin"), data_);
}

// Record 41 has no data attribute of its own, only a list entry saying that type 0x80 lives in
// record 42, which this test does not write. The file must still be listed, while both looking up
// its runs and copying it give -100.
TEST_F(ProfessionalNtfsSyntheticTest, DataBehindAnAttributeListCannotBeCopied) {
    const uint32_t number = 41;
    volume_.PutRecord(number, MftRecordBuilder(number, 0)
                                  .FileName(5, u"listed.bin", 1, 4096)
                                  .AttributeList({{0x80, 42}})
                                  .Build());
    // SetUp opened the source before record 41 was written, so source and log are started over.
    ASSERT_EQ(engine_.OpenSource(volume_.image().ToSource(), 0, volume_.image().size() / 512, 1001),
              0);
    ASSERT_EQ(engine_.StartLog(""), 0);
    const uint64_t sector = volume_.RecordOffset(number) / 512;
    std::vector<MftExtent> runs;
    EXPECT_EQ(engine_.FindAttributeRuns(sector, &runs), -100);
    ASSERT_EQ(engine_.ProcessRecord(RecordAt(sector), sector, 0, 0), 0);
    const ListedTree tree = ListTree(engine_);
    ASSERT_EQ(tree.count("/listed.bin"), 1U);
    EXPECT_EQ(engine_.Recover(&tree.at("/listed.bin").record, dir_ / "listed.bin", 0), -100);
}

// Broken records must come back as error codes. Without the signature the result is -1; with it,
// but with lengths or offsets that do not fit, it is 87. In the folder pass a readable record that
// is not the wanted folder counts as success, 0, and still leaves a placeholder under the
// requested number.
TEST_F(ProfessionalNtfsSyntheticTest, HostileRecordsGiveErrorCodes) {
    const uint64_t sector = volume_.RecordOffset(kFileNumber) / 512;
    // Both calls view the same bytes of the image, so the two iterators belong to one range.
    const std::vector<uint8_t> good(RecordAt(sector).begin(), RecordAt(sector).end());
    struct Case {
        const char* what;
        size_t patchAt;
        uint32_t value;
        size_t width;
        size_t keep;  // bytes handed over
        int pass;
        ErrorCode result;
        uint32_t requested = 0;
    };
    // The intact record uses 0x108 bytes, so a first attribute at 0x3F0 lies behind them. Its
    // attributes start at 0x38, which makes 0x38 + 4 the length field of the first one. The last
    // row turns record 40 into a folder by its flags, but 79 was asked for.
    const Case cases[] = {
        {"no signature", 0, 0, 4, 1024, 0, -1},
        {"first attribute behind bytes in use", 0x14, 0x3F0, 2, 1024, 0, 87},
        {"bytes in use beyond the record", 0x18, 0x10000, 4, 1024, 0, 87},
        {"attribute length past the record", 0x38 + 4, 0x7FFFFFF0, 4, 1024, 0, 87},
        // Bytes in use beyond what was handed over cannot be parsed.
        {"cut after the header", SIZE_MAX, 0, 0, 0x40, 0, 87},
        {"only the signature", SIZE_MAX, 0, 0, 4, 0, 87},
        {"no signature, folder pass", 0, 0, 4, 1024, 1, -1, 77},
        {"a file where a folder should be", SIZE_MAX, 0, 0, 1024, 1, 0, 78},
        {"a folder of another number", 0x16, 3, 2, 1024, 1, 0, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record = good;
        if (c.patchAt != SIZE_MAX) {
            if (c.width == 2)
                StoreLe16(record, c.patchAt, static_cast<uint16_t>(c.value));
            else
                StoreLe32(record, c.patchAt, c.value);
        }
        // Cutting comes after patching, so the patch is written while the record still has its
        // full length.
        record.resize(c.keep);
        EXPECT_EQ(engine_.ProcessRecord(record, sector, c.pass, c.requested), c.result);
    }
    // Only the folder pass's cases stand for a folder: a placeholder each, nothing else.
    const ListedTree tree = ListTree(engine_);
    EXPECT_EQ(tree.size(), 3U);
    EXPECT_EQ(tree.count("/LostFolder77"), 1U);
    EXPECT_EQ(tree.count("/LostFolder78"), 1U);
    EXPECT_EQ(tree.count("/LostFolder79"), 1U);
}

TEST_F(ProfessionalNtfsSyntheticTest, ParentChainsEndAtLoopsAndAtRecordsOutsideTheSource) {
    // Folders 20 and 21 name each other as parent; file 41 lies in 20. File 42's parent lies far
    // behind the end of the source.
    volume_.PutRecord(20, MftRecordBuilder(20, 3).FileName(21, u"ring a").Build());
    volume_.PutRecord(21, MftRecordBuilder(21, 3).FileName(20, u"ring b").Build());
    const std::vector<uint8_t> text = {'t', 'e', 'x', 't'};
    // 0x7FFFFFF0 times 1024 bytes is about 2 TiB into the MFT, while the whole image has 8 MiB.
    volume_.PutRecord(
        41, MftRecordBuilder(41, 1).FileName(20, u"in ring.txt").ResidentData(text).Build());
    volume_.PutRecord(
        42, MftRecordBuilder(42, 0).FileName(0x7FFFFFF0, u"far.txt").ResidentData(text).Build());
    ASSERT_EQ(engine_.OpenSource(volume_.image().ToSource(), 0, volume_.image().size() / 512, 1001),
              0);
    ASSERT_EQ(engine_.StartLog(""), 0);
    for (const uint32_t number : {41U, 42U}) {
        const uint64_t sector = volume_.RecordOffset(number) / 512;
        ASSERT_EQ(engine_.ProcessRecord(RecordAt(sector), sector, 0, 0), 0);
    }
    std::vector<uint32_t> folders;
    for (const NtfsFolderRef& folder : engine_.FolderList())
        folders.push_back(folder.number);
    // Folders are noted in the order met: file 41 leads to 20, and 20 to 21, whose parent 20 is
    // already listed, so the chain stops there. File 42 then adds its unreachable parent.
    EXPECT_EQ(folders, (std::vector<uint32_t>{20, 21, 0x7FFFFFF0}));
    ASSERT_EQ(engine_.FolderPass(), 0);

    // The ring is listed nowhere below the root, but its file hangs under its folder at the two
    // levels met, beside the other folder of the ring; the unreachable parent is a placeholder
    // holding its file.
    FoundFile ring;
    // Setting the folder's record number as locator is enough to ask for its children.
    ring.locator = 20;
    std::vector<FoundFile> inRing;
    ASSERT_EQ(engine_.ListChildren(&ring, 2, &inRing), 0);
    std::vector<std::string> names;
    for (const FoundFile& item : inRing)
        names.emplace_back(item.Name());
    // Sorted first, so the check does not depend on the order in which children are returned.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in ring.txt", "ring b"}));
    const ListedTree tree = ListTree(engine_);
    // 2147483632 is 0x7FFFFFF0 in decimal.
    EXPECT_EQ(tree.count("/LostFolder2147483632/far.txt"), 1U);
}

// One unreadable folder record does not hide the folders met after it: it becomes a placeholder
// holding its file, the later folder keeps its name, and the pass reports the read error.
TEST_F(ProfessionalNtfsSyntheticTest, FolderPassGoesOnPastAnUnreadableFolder) {
    const std::vector<uint8_t> text = {'t', 'e', 'x', 't'};
    volume_.PutRecord(20, MftRecordBuilder(20, 3).FileName(5, u"Bad").Build());
    volume_.PutRecord(21, MftRecordBuilder(21, 3).FileName(5, u"Good").Build());
    volume_.PutRecord(
        41, MftRecordBuilder(41, 0).FileName(20, u"in bad.txt").ResidentData(text).Build());
    volume_.PutRecord(
        42, MftRecordBuilder(42, 0).FileName(21, u"in good.txt").ResidentData(text).Build());
    SectorSource source;
    std::unique_ptr<MemorySectorDevice> device = volume_.image().ToDevice();
    // The bad range covers exactly record 20 and has to be set now, since the device is moved into
    // the source next.
    device->AddBadRange(volume_.RecordOffset(20), SyntheticNtfs::kRecordSize);
    source.device = std::move(device);
    source.sectorCount = volume_.image().size() / 512;
    ASSERT_EQ(engine_.OpenSource(std::move(source), 0, volume_.image().size() / 512, 1001), 0);
    ASSERT_EQ(engine_.StartLog(""), 0);
    // These two records come straight from the image, so the bad range is met only when the engine
    // itself reads folder 20.
    for (const uint32_t number : {41U, 42U}) {
        const uint64_t sector = volume_.RecordOffset(number) / 512;
        ASSERT_EQ(engine_.ProcessRecord(RecordAt(sector), sector, 0, 0), 0);
    }
    // The error is reported although the pass ran to its end; the checks below show what it still
    // wrote.
    EXPECT_EQ(engine_.FolderPass(), 30);
    const ListedTree tree = ListTree(engine_);
    EXPECT_EQ(tree.count("/LostFolder20/in bad.txt"), 1U);
    ASSERT_EQ(tree.count("/Good/in good.txt"), 1U);
    EXPECT_EQ(tree.at("/Good").record.isFolder, 1U);
}

// A scan resumed into its log does not write the folders of its earlier part again.
TEST_F(ProfessionalNtfsSyntheticTest, AResumedLogKeepsEachFolderOnce) {
    const std::vector<uint8_t> text = {'t', 'e', 'x', 't'};
    volume_.PutRecord(20, MftRecordBuilder(20, 3).FileName(5, u"Docs").Build());
    // The last digit of the record number gives the names, f1 for 41 and f2 for 42. Both files lie
    // in folder 20, so each part of the scan meets the same folder.
    for (const uint32_t number : {41U, 42U}) {
        volume_.PutRecord(number, MftRecordBuilder(number, 0)
                                      .FileName(20, u"f" + std::u16string(1, u'0' + number % 10))
                                      .ResidentData(text)
                                      .Build());
    }
    ASSERT_EQ(engine_.OpenSource(volume_.image().ToSource(), 0, volume_.image().size() / 512, 1001),
              0);
    ASSERT_EQ(engine_.StartLog(""), 0);
    const std::string log = engine_.LogName();
    for (const uint32_t number : {41U, 42U}) {
        // The first part of the scan ends after file 41; the second reopens its log.
        if (number == 42) {
            // From here on the second part adds to the log that already holds Docs and f1.
            ASSERT_EQ(engine_.StartLog(log), 0);
        }
        const uint64_t sector = volume_.RecordOffset(number) / 512;
        ASSERT_EQ(engine_.ProcessRecord(RecordAt(sector), sector, 0, 0), 0);
        ASSERT_EQ(engine_.FolderPass(), 0);
    }
    std::vector<FoundFile> root;
    ASSERT_EQ(engine_.ListChildren(nullptr, 0, &root), 0);
    std::vector<std::string> names;
    for (const FoundFile& item : root)
        names.emplace_back(item.Name());
    // The tree is looked up by path and would not show a second Docs; comparing the plain listing
    // of the root does.
    EXPECT_EQ(names, (std::vector<std::string>{"Docs"}));
    const ListedTree tree = ListTree(engine_);
    EXPECT_EQ(tree.count("/Docs/f1"), 1U);
    EXPECT_EQ(tree.count("/Docs/f2"), 1U);
}

// More $MFT records than any disk holds (planted or damage) stop adding MFTs to the map; the first
// ones met stay.
TEST(ProfessionalNtfsEngineTest, KeepsABoundedNumberOfMfts) {
    const std::vector<uint8_t> mft =
        MftRecordBuilder(0, 1).FileName(5, u"$MFT").NonResidentData({{16, 4}}, 65536).Build();
    // 16 more than the map may hold, so the limit is really passed.
    constexpr size_t kCopies = kMftMapLimit + 16;
    // One slot more than there are copies: the loop starts at 1 and leaves the first 1024 bytes,
    // where a boot sector would be, unwritten. Copy i then lies at sector 2 * i.
    SyntheticImage image((kCopies + 1) * mft.size());
    for (size_t i = 1; i <= kCopies; ++i)
        image.Put(i * mft.size(), mft);
    TempDir dir;
    ScanLogRegistry registry(dir / "logs");
    CProfessionalNtfsRecovery engine(registry);
    ASSERT_EQ(engine.OpenSource(image.ToSource(), 0, image.size() / 512, 1001), 0);
    ASSERT_EQ(engine.StartLog(""), 0);
    for (size_t i = 1; i <= kCopies; ++i) {
        const uint64_t sector = i * mft.size() / 512;
        // Records beyond the limit are still processed with success; they are just not added to
        // the map.
        ASSERT_EQ(
            engine.ProcessRecord(image.bytes().subspan(i * mft.size(), mft.size()), sector, 0, 0),
            0);
    }
    EXPECT_EQ(engine.MftMap().size(), kMftMapLimit);
    const uint64_t firstSector = mft.size() / 512;
    ASSERT_EQ(engine.MftMap().count(firstSector), 1U);
    EXPECT_EQ(engine.MftMap().at(firstSector), (std::vector<MftExtent>{{16, 4, false}}));
    // The last copy stayed out, so the map does not make room by dropping earlier entries.
    EXPECT_EQ(engine.MftMap().count(kCopies * mft.size() / 512), 0U);
}

// Folders nested 400 deep, each holding a file: the files' chains share their folders, so every
// folder record is read about once, not once for every file below it.
TEST(ProfessionalNtfsEngineTest, DeepTreeCostsAFewReadsPerRecord) {
    // Folders take records 16 to 415 and files 500 to 899, so the two ranges do not overlap and
    // the MFT needs 900 records.
    constexpr uint32_t kFolders = 400;
    constexpr uint32_t kFirstFolder = 16;
    constexpr uint32_t kFirstFile = 500;
    SyntheticNtfs volume(4096, kFirstFile + kFolders);
    const std::vector<uint8_t> text = {'t', 'e', 'x', 't'};
    for (uint32_t i = 0; i < kFolders; ++i) {
        const uint32_t folder = kFirstFolder + i;
        volume.PutRecord(
            folder,
            MftRecordBuilder(folder, 3).FileName(i == 0 ? 5 : folder - 1, u"level").Build());
        volume.PutRecord(kFirstFile + i, MftRecordBuilder(kFirstFile + i, 0)
                                             .FileName(folder, u"file.txt")
                                             .ResidentData(text)
                                             .Build());
    }
    // Declared before the engine that takes over the counting device, so the counter outlives the
    // pointer held to it.
    uint64_t reads = 0;
    SectorSource source;
    source.device = std::make_unique<CountingDevice>(volume.image().ToDevice(), &reads);
    source.sectorCount = volume.image().size() / 512;
    TempDir dir;
    ScanLogRegistry registry(dir / "logs");
    CProfessionalNtfsRecovery engine(registry);
    ASSERT_EQ(engine.OpenSource(std::move(source), 0, volume.image().size() / 512, 1001), 0);
    ASSERT_EQ(engine.StartLog(""), 0);
    // The files' own bytes come from the image and are not counted; what counts is the engine's
    // reading, from the open to the folder pass.
    for (uint32_t i = 0; i < kFolders; ++i) {
        const uint64_t sector = volume.RecordOffset(kFirstFile + i) / 512;
        ASSERT_EQ(
            engine.ProcessRecord(volume.image().bytes().subspan(sector * 512, 1024), sector, 0, 0),
            0);
    }
    ASSERT_EQ(engine.FolderPass(), 0);
    EXPECT_EQ(engine.GetItemCount(), 2U * kFolders);
    // Walking each file's chain to the root anew would take 400 * 401 / 2 = 80200 folder reads.
    // The limit of 4000 allows 5 reads for each of the 800 items.
    EXPECT_LT(reads, 10U * kFolders);
    FoundFile deepest;
    // The last folder, record 415, sits 400 levels down and has no folder below it, so its file is
    // the only child.
    deepest.locator = kFirstFolder + kFolders - 1;
    std::vector<FoundFile> below;
    ASSERT_EQ(engine.ListChildren(&deepest, static_cast<int>(kFolders), &below), 0);
    ASSERT_EQ(below.size(), 1U);
    EXPECT_EQ(below[0].Name(), "file.txt");
}

// An engine with neither source nor log must answer, not crash: listings come back empty with
// result 0, while processing a record or running the folder pass gives 6.
TEST(ProfessionalNtfsEngineTest, AnswersWithoutALog) {
    TempDir dir;
    ScanLogRegistry registry(dir / "logs");
    CProfessionalNtfsRecovery engine(registry);
    std::vector<FoundFile> children;
    // Starts at -1 to show that CountFiles really writes the 0.
    int count = -1;
    EXPECT_EQ(engine.ListChildren(nullptr, 0, &children), 0);
    EXPECT_TRUE(children.empty());
    EXPECT_EQ(engine.CountFiles(nullptr, 0, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(engine.GetItemCount(), 0U);
    EXPECT_EQ(engine.SetFindCallback(nullptr, nullptr), 87);
    EXPECT_EQ(engine.FindByType("*.jpg", &children), 0);
    EXPECT_EQ(engine.Scan(""), 0);
    uint64_t sector = 0, length = 0;
    EXPECT_EQ(engine.NextFreeExtent(&sector, &length), 0);
    EXPECT_EQ(engine.BuildAllocationMap(), 0);
    const std::vector<uint8_t> record(1024, 0);
    // This zeroed record has no signature either, which would give -1 with a log open; 6 shows
    // that the missing log or source is noticed first.
    EXPECT_EQ(engine.ProcessRecord(record, 0, 0, 0), 6);
    EXPECT_EQ(engine.FolderPass(), 6);
    EXPECT_EQ(engine.OpenImage(dir / "missing.img", 1001), 2);
}

}  // namespace
}  // namespace torvane::testing
