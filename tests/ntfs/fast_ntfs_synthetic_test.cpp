// The fast NTFS engine on a small hand-made volume: name choice, attribute lists, long and
// sparse run lists, the resident padding case, piecewise reads with their callbacks, folder
// recovery with cancellation, previews, the bitmap, and damaged records and chains.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/preview_output.h"
#include "ntfs/fast_ntfs_recovery.h"
#include "ntfs/file_data.h"
#include "ntfs/ntfs_builder.h"
#include "ntfs/ntfs_test_util.h"
#include "platform/binary.h"
#include "platform/path.h"
#include "results/scan_log_registry.h"
#include "support/fixture_manifest.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;
// Builds small NTFS images record by record and checks what the recovery engine lists, recovers
// and previews from them. A typical test first fills the in-memory volume with MFT records and
// cluster data, then writes it out, opens it and scans it, and works from a path-to-entry map of
// the resulting listing. Records and data have to be placed before the image is written, since the
// engine reads the file and not the builder. Recovered bytes are compared with the patterns placed
// earlier, and callback logs give progress and codes. After each test the image is hashed again.
constexpr uint32_t kCluster = SyntheticNtfs::kClusterSize;
// Record flags. A record counts as deleted when its in-use flag is clear, so a deleted file has no
// flag at all and a deleted folder has the directory flag alone.
constexpr uint16_t kDeletedFile = 0;
constexpr uint16_t kDeletedFolder = mft::kFlagDirectory;

// A file that cannot be opened reads as an empty vector, so a missing output shows up as a
// mismatch with the expected bytes and not as an error of its own.
std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Data placed at a cluster, remembered for comparing what comes back.
std::vector<uint8_t> PlaceData(SyntheticNtfs& volume, uint64_t cluster, size_t bytes,
                               uint32_t seed) {
    // No record refers to these bytes yet: the test must add one whose runs name the same cluster.
    // Different seeds for neighbouring pieces let a comparison notice a read from the wrong place.
    std::vector<uint8_t> data = PatternBytes(bytes, seed);
    volume.PutBytes(cluster, data);
    return data;
}

class FastNtfsSyntheticTest : public ::testing::Test {
  protected:
    // Writes the image, opens it and scans; the image must come out of the test unchanged.
    void OpenAndScan() {
        image_ = volume_.WriteTo(dir_ / "volume.img");
        imageHash_ = Sha256OfFile(image_);
        ASSERT_EQ(engine_.OpenImage(image_, 1001), 0);
        ASSERT_EQ(engine_.SetCallbacks(&Progress, nullptr, &progress_, 100), 0);
        ASSERT_EQ(engine_.Scan(""), 0);
        tree_ = ListTree(engine_);
    }
    void TearDown() override {
        if (!image_.empty()) {
            EXPECT_EQ(Sha256OfFile(image_), imageHash_);
        }
    }
    static int Progress(void* user, int progress, int, int, uint64_t, uint64_t, uint64_t, int) {
        static_cast<std::vector<int>*>(user)->push_back(progress);
        return 0;
    }
    // Recovers one listed file and returns its bytes.
    std::vector<uint8_t> RecoverBytes(const std::string& path, ErrorCode expected = 0) {
        const fs::path target = dir_ / "out" / fs::path(path).filename();
        log_.calls.clear();
        EXPECT_EQ(engine_.SetCallbacks(nullptr, &CallbackLog::Recover, &log_, 100), 0);
        EXPECT_EQ(engine_.Recover(&tree_.at(path).record, target,
                                  CountSeparators((dir_ / "out").string())),
                  expected)
            << path;
        return ReadFileBytes(target);
    }

    // The order of these members matters: registry_ is built from dir_ and engine_ from registry_.
    // They are destroyed in reverse, so the engine goes before the registry and the folder goes
    // last.
    TempDir dir_;
    SyntheticNtfs volume_;
    ScanLogRegistry registry_{dir_ / "logs"};
    CFastNtfsRecovery engine_{registry_};
    fs::path image_;
    std::string imageHash_;
    std::vector<int> progress_;
    ListedTree tree_;
    CallbackLog log_;
};

TEST_F(FastNtfsSyntheticTest, TakesTheWin32NameWhicheverComesFirstAndSkipsSystemRecords) {
    // Name type 2 is the short DOS name, 1 the Win32 name and 0 the POSIX name; parent 5 is the
    // root directory. This record has the short name first and the next one has it second, so
    // neither taking the first name nor taking the last one passes. The POSIX name at the end of
    // record 17 must not win either.
    volume_.PutRecord(16, MftRecordBuilder(16, kDeletedFile)
                              .FileName(5, u"LONGNA~1.TXT", 2)
                              .FileName(5, u"Long name.txt", 1)
                              .ResidentData(PatternBytes(10, 1))
                              .Build());
    volume_.PutRecord(17, MftRecordBuilder(17, kDeletedFile)
                              .FileName(5, u"First.txt", 1)
                              .FileName(5, u"FIRST~1.TXT", 2)
                              .FileName(5, u"posix name", 0)
                              .ResidentData(PatternBytes(10, 2))
                              .Build());
    // A folder is named by its Win32 name in the listing and in folder paths alike.
    volume_.PutRecord(24, MftRecordBuilder(24, kDeletedFolder)
                              .FileName(5, u"MYFOLD~1", 2)
                              .FileName(5, u"My folder", 1)
                              .Build());
    volume_.PutRecord(25, MftRecordBuilder(25, kDeletedFile)
                              .FileName(24, u"in.txt")
                              .ResidentData(PatternBytes(10, 3))
                              .Build());
    // A record is known by its place in the MFT, whatever number its header holds.
    const std::vector<uint8_t> moved = PatternBytes(10, 4);
    // Slot 26 receives a header that says 99. The locator checked below must be 26, because
    // recovery uses it to find the record again.
    volume_.PutRecord(
        26,
        MftRecordBuilder(99, kDeletedFile).FileName(5, u"moved.txt").ResidentData(moved).Build());
    // A system record marked deleted produces nothing.
    volume_.PutRecord(11, MftRecordBuilder(11, kDeletedFile).FileName(5, u"$Extend").Build());
    OpenAndScan();
    // The four files and the folder, which has an entry of its own. Neither the short names nor
    // $Extend add to the count.
    EXPECT_EQ(tree_.size(), 5u);
    EXPECT_EQ(tree_.at("/moved.txt").record.locator, 26u);
    EXPECT_EQ(RecoverBytes("/moved.txt"), moved);
    ASSERT_TRUE(tree_.count("/My folder/in.txt"));
    std::string folderPath;
    EXPECT_EQ(engine_.GetFolderPath(&tree_.at("/My folder/in.txt").record, &folderPath), 0);
    // The folder path has no leading slash, ends in a slash and leaves out the file's own name.
    EXPECT_EQ(folderPath, "My folder/");
    EXPECT_TRUE(tree_.count("/Long name.txt"));
    EXPECT_TRUE(tree_.count("/First.txt"));
    const FoundFile& item = tree_.at("/Long name.txt").record;
    EXPECT_EQ(item.locator, 16u);
    EXPECT_EQ(item.size, 10u);
    // The builder gives each timestamp its own offset. NTFS stores creation, modification, record
    // change and access in that order, so +0, +1 and +3 reveal a reader that takes the wrong slot.
    EXPECT_EQ(item.creationTime, kBuilderTime);
    EXPECT_EQ(item.writeTime, kBuilderTime + 1);
    EXPECT_EQ(item.accessTime, kBuilderTime + 3);
    // The entry sector counts 512-byte sectors from the start of the image, hence the division of
    // the record's byte offset.
    EXPECT_EQ(item.entrySector, volume_.RecordOffset(16) / 512);
    EXPECT_EQ(item.clusterSize, kCluster);
    EXPECT_EQ(progress_.back(), 100);
}

TEST_F(FastNtfsSyntheticTest, ShortensALongNameAtACharacterBoundary) {
    const std::u16string name(200, u'\u00E9');  // 400 bytes in UTF-8
    volume_.PutRecord(16, MftRecordBuilder(16, kDeletedFile).FileName(5, name).Build());
    OpenAndScan();
    ASSERT_EQ(tree_.size(), 1u);
    // Drops the leading slash of the tree path.
    const std::string listed = tree_.begin()->first.substr(1);
    // 129 two-byte characters: a 130th would pass 259 bytes.
    std::string expected;
    // U+00E9 is the two bytes C3 A9 in UTF-8. The limit of 259 is odd, so a plain byte cut would
    // keep 129 characters and half of the next one; the right result is 258 bytes.
    for (int i = 0; i < 129; ++i)
        expected += "\xC3\xA9";
    EXPECT_EQ(listed, expected);
}

TEST_F(FastNtfsSyntheticTest, ReadsDataThroughAttributeListsIntoExtensionRecords) {
    // A resident list naming one extension record.
    const auto one = PlaceData(volume_, 1100, 2 * kCluster, 11);
    // The base record has no data attribute, so its file name carries the size. In the list, 0x30
    // is the file name, kept in record 22 itself, and 0x80 is the data in record 23. The 4 in that
    // entry is the same number that record 23 gives its data attribute.
    volume_.PutRecord(22, MftRecordBuilder(22, kDeletedFile)
                              .FileName(5, u"resident list.bin", 1, 2 * kCluster)
                              .AttributeList({{0x30, 22}, {0x80, 23, 4}})
                              .Build());
    volume_.PutRecord(
        23,
        MftRecordBuilder(23, kDeletedFile).NonResidentData({{2, 1100}}, 2 * kCluster, 4).Build());
    // A non-resident list whose data attribute is split over two extension records.
    const auto first = PlaceData(volume_, 1110, 2 * kCluster, 12);
    const auto second = PlaceData(volume_, 1120, 2 * kCluster, 13);
    // The last number of an entry is the first cluster of the file that its piece covers. Record
    // 25 holds file clusters 0 and 1, so the entry for record 26 starts at 2. The list itself lies
    // in cluster 1200 and takes three entries of 0x20 bytes, 96 in all.
    volume_.PutBytes(1200, EncodeAttributeList({{0x30, 24}, {0x80, 25, 0, 0}, {0x80, 26, 0, 2}}));
    volume_.PutRecord(24, MftRecordBuilder(24, kDeletedFile)
                              .FileName(5, u"split.bin", 1, 4 * kCluster)
                              .NonResidentAttributeList({{1, 1200}}, 3 * 0x20)
                              .Build());
    // The first piece states the size of the whole attribute, four clusters, although it maps only
    // two of them. The second piece passes 0, so a reader that took the size from there would get
    // an empty file.
    volume_.PutRecord(
        25, MftRecordBuilder(25, kDeletedFile).NonResidentData({{2, 1110}}, 4 * kCluster).Build());
    volume_.PutRecord(26,
                      MftRecordBuilder(26, kDeletedFile).NonResidentData({{2, 1120}}, 0).Build());
    OpenAndScan();
    EXPECT_EQ(RecoverBytes("/resident list.bin"), one);
    EXPECT_EQ(RecoverBytes("/split.bin"), Concat({first, second}));
    // log_ now covers split.bin alone, since each recovery starts with an empty log.
    EXPECT_EQ(log_.calls.back().progress, 100);
    EXPECT_EQ(log_.calls.back().code, 0);
}

TEST_F(FastNtfsSyntheticTest, RecoversLongAndSparseRunListsAndTheResidentPaddingCase) {
    // 200 one-cluster runs three clusters apart: a run list of 601 bytes.
    std::vector<DataRun> runs{{1, 400}};
    std::vector<uint8_t> scattered;
    for (int i = 0; i < 200; ++i) {
        if (i > 0)
            runs.push_back({1, 3});
        const auto piece = PlaceData(volume_, 400 + 3 * i, kCluster, 100 + i);
        scattered.insert(scattered.end(), piece.begin(), piece.end());
    }
    volume_.PutRecord(21, MftRecordBuilder(21, kDeletedFile)
                              .FileName(5, u"scattered.bin")
                              .NonResidentData(runs, scattered.size())
                              .Build());
    // Two clusters, three sparse ones, one more: the hole reads as zeros, not as the clusters
    // that follow the first run.
    const auto head = PlaceData(volume_, 300, 2 * kCluster, 20);
    PlaceData(volume_, 302, 3 * kCluster, 21);
    const auto tail = PlaceData(volume_, 310, kCluster, 22);
    volume_.PutRecord(20, MftRecordBuilder(20, kDeletedFile)
                              .FileName(5, u"sparse.bin")
                              .NonResidentData({{2, 300}, {3, std::nullopt}, {1, 10}}, 6 * kCluster)
                              .Build());
    // 700 bytes of resident data lie in a value of 704 bytes with the alignment padding.
    const auto resident = PatternBytes(700, 30);
    volume_.PutRecord(18, MftRecordBuilder(18, kDeletedFile)
                              .FileName(5, u"padded.txt")
                              .ResidentData(resident)
                              .Build());
    OpenAndScan();
    EXPECT_EQ(RecoverBytes("/scattered.bin"), scattered);
    EXPECT_EQ(RecoverBytes("/sparse.bin"),
              Concat({head, std::vector<uint8_t>(3 * kCluster, 0), tail}));
    EXPECT_EQ(RecoverBytes("/padded.txt"), resident);
    EXPECT_EQ(log_.Progresses(), std::vector<int>{100});
    std::vector<uint8_t> padded;
    EXPECT_EQ(
        ReadResidentData(engine_.volume(), tree_.at("/padded.txt").record.entrySector, {}, &padded),
        0);
    EXPECT_EQ(padded.size(), 704u);
}

TEST_F(FastNtfsSyntheticTest, ReadsALargeFileInPiecesOf64KiBWithProgressCalls) {
    const auto data = PlaceData(volume_, 200, 25 * kCluster, 40);
    // The 25 clusters hold more than the 100000 bytes of the file, so the last piece must end at
    // the size and not at the end of the run.
    volume_.PutRecord(19, MftRecordBuilder(19, kDeletedFile)
                              .FileName(5, u"big.bin")
                              .NonResidentData({{25, 200}}, 100000)
                              .Build());
    const auto small = PlaceData(volume_, 240, 2 * kCluster, 41);
    volume_.PutRecord(27, MftRecordBuilder(27, kDeletedFile)
                              .FileName(5, u"small.bin")
                              .NonResidentData({{2, 240}}, 5000)
                              .Build());
    // Shares the clusters of small.bin but claims three clusters while its runs map only two.
    volume_.PutRecord(28, MftRecordBuilder(28, kDeletedFile)
                              .FileName(5, u"short.bin")
                              .NonResidentData({{2, 240}}, 3 * kCluster)
                              .Build());
    OpenAndScan();
    const FoundFile& big = tree_.at("/big.bin").record;
    std::vector<size_t> pieces;
    ASSERT_EQ(StreamNonResidentData(engine_.volume(), big.entrySector, big.clusterSize,
                                    big.partitionStart, big.size,
                                    [&](std::span<const uint8_t> piece, uint64_t) {
                                        pieces.push_back(piece.size());
                                        return 0;
                                    }),
              0);
    // A full piece of 65536 bytes and the remaining 34464 make up 100000.
    EXPECT_EQ(pieces, (std::vector<size_t>{65536, 34464}));
    EXPECT_EQ(RecoverBytes("/big.bin"), std::vector<uint8_t>(data.begin(), data.begin() + 100000));
    // After the first piece 65536 of 100000 bytes are done, 65.5 percent, which is rounded down to
    // 65.
    EXPECT_EQ(log_.Progresses(), (std::vector<int>{65, 100}));
    EXPECT_EQ(RecoverBytes("/small.bin"),
              std::vector<uint8_t>(small.begin(), small.begin() + 5000));
    EXPECT_EQ(log_.Progresses(), std::vector<int>{100});
    // Runs that end before the size: what they hold is written and the file reports 38.
    EXPECT_EQ(RecoverBytes("/short.bin", err::kHandleEof), small);
    // Two of three clusters give 66 percent. The closing call still says 100, so only its code
    // tells that the file is incomplete.
    EXPECT_EQ(log_.Progresses(), (std::vector<int>{66, 100}));
    EXPECT_EQ(log_.calls.back().code, err::kHandleEof);
}

TEST_F(FastNtfsSyntheticTest, RecoversAFolderAndStopsInTheSecondFileWhenCancelled) {
    volume_.PutRecord(33, MftRecordBuilder(33, kDeletedFolder).FileName(5, u"Two").Build());
    const auto a = PlaceData(volume_, 500, 25 * kCluster, 50);
    const auto b = PlaceData(volume_, 530, 25 * kCluster, 51);
    volume_.PutRecord(34, MftRecordBuilder(34, kDeletedFile)
                              .FileName(33, u"a.bin")
                              .NonResidentData({{25, 500}}, 100000)
                              .Build());
    volume_.PutRecord(35, MftRecordBuilder(35, kDeletedFile)
                              .FileName(33, u"b.bin")
                              .NonResidentData({{25, 530}}, 100000)
                              .Build());
    OpenAndScan();
    const fs::path out = dir_ / "out";
    CallbackLog log;
    log.cancelAt = 3;  // a.bin: 65 and 100; b.bin: its first piece
    ASSERT_EQ(engine_.SetCallbacks(nullptr, &CallbackLog::Recover, &log, 100), 0);
    EXPECT_EQ(engine_.Recover(&tree_.at("/Two").record, out / "Two", CountSeparators(out.string())),
              RESULT_CANCELLED);
    EXPECT_EQ(ReadFileBytes(out / "Two" / "a.bin"),
              std::vector<uint8_t>(a.begin(), a.begin() + 100000));
    EXPECT_EQ(ReadFileBytes(out / "Two" / "b.bin"),
              std::vector<uint8_t>(b.begin(), b.begin() + 65536));
    EXPECT_EQ(log.Progresses(), (std::vector<int>{65, 100, 65}));
}

TEST_F(FastNtfsSyntheticTest, RecoversEveryLevelBelowAFolderWhoseNameHoldsABackslash) {
    // Linux writers allow "\\" in NTFS names; it must not count as a level of the target path.
    volume_.PutRecord(33, MftRecordBuilder(33, kDeletedFolder).FileName(5, u"Top").Build());
    // The name is the three characters x\y. Records 33, 36 and 37 form a chain of two folders and
    // a file, so a wrong level count for the middle name would show in the file below it.
    volume_.PutRecord(36, MftRecordBuilder(36, kDeletedFolder).FileName(33, u"x\\y").Build());
    const std::vector<uint8_t> text = {'d', 'e', 'e', 'p'};
    volume_.PutRecord(
        37, MftRecordBuilder(37, kDeletedFile).FileName(36, u"c.txt").ResidentData(text).Build());
    OpenAndScan();
    ASSERT_TRUE(tree_.count("/Top/x\\y/c.txt"));
    const fs::path out = dir_ / "out";
    EXPECT_EQ(engine_.Recover(&tree_.at("/Top").record, out / "Top", CountSeparators(out.string())),
              0);
    // Where the backslash is an ordinary character, as on Linux, x\y is a single folder in this
    // path.
    EXPECT_EQ(ReadFileBytes(out / "Top" / "x\\y" / "c.txt"), text);
}

TEST_F(FastNtfsSyntheticTest, PreviewsPhotosIntoTheTempFileAndTextIntoTheBuffer) {
    std::vector<uint8_t> jpeg = PatternBytes(3 * kCluster, 60);
    const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    std::copy(std::begin(head), std::end(head), jpeg.begin());
    volume_.PutBytes(600, jpeg);
    volume_.PutRecord(31, MftRecordBuilder(31, kDeletedFile)
                              .FileName(5, u"photo.JPG")
                              .NonResidentData({{3, 600}}, 10000)
                              .Build());
    const std::string text = "alpha bravo charlie delta echo foxtrot";
    volume_.PutRecord(
        32, MftRecordBuilder(32, kDeletedFile)
                .FileName(5, u"notes.txt")
                .ResidentData(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
                .Build());
    volume_.PutRecord(36, MftRecordBuilder(36, kDeletedFile)
                              .FileName(5, u"report.doc")
                              .NonResidentData({{2, 100000}}, 2 * kCluster)
                              .Build());
    OpenAndScan();
    std::string path;
    std::vector<uint8_t> buffer(16);
    size_t count = buffer.size();
    CallbackLog log;
    ASSERT_EQ(engine_.ExtractForPreview(&tree_.at("/photo.JPG").record, &path, buffer, &count,
                                        &CallbackLog::Percent, &log),
              0);
    EXPECT_EQ(path, (registry_.root() / ".tmp.jpg").string());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 10000));
    EXPECT_EQ(log.Progresses().back(), 100);

    count = buffer.size();
    ASSERT_EQ(engine_.ExtractForPreview(&tree_.at("/notes.txt").record, &path, buffer, &count,
                                        nullptr, nullptr),
              0);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(path, "");
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), text.substr(0, 16));
    EXPECT_EQ(engine_.ExtractForPreview(nullptr, &path, buffer, &count, nullptr, nullptr), 87);

    // A document whose copy fails leaves no file behind and no path.
    path = "stale";
    count = buffer.size();
    EXPECT_EQ(engine_.ExtractForPreview(&tree_.at("/report.doc").record, &path, buffer, &count,
                                        nullptr, nullptr),
              87);
    EXPECT_EQ(path, "");
    EXPECT_FALSE(fs::exists(registry_.root() / "report.doc"));
}

TEST_F(FastNtfsSyntheticTest, ChecksContentAgainstTheExtension) {
    std::vector<uint8_t> jpeg = PatternBytes(kCluster, 70);
    const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    std::copy(std::begin(head), std::end(head), jpeg.begin());
    volume_.PutBytes(700, jpeg);
    volume_.PutBytes(701, PatternBytes(kCluster, 71));
    const std::vector<uint8_t> text(40, 'a');
    struct Case {
        uint32_t number;
        std::u16string name;
        bool resident;
        uint64_t cluster;
        size_t residentBytes;
        uint32_t expected;
    };
    // Expected is 1 when the content fits the name and 0 when it does not. Both pictures without a
    // JPEG header give 0, one stored in a cluster and one inside its record. A file with no
    // extension has nothing to contradict and gives 1, while an empty file gives 0 even as text.
    const Case cases[] = {
        {60, u"real.jpg", false, 700, 0, 1}, {61, u"fake.jpg", false, 701, 0, 0},
        {62, u"empty.txt", true, 0, 0, 0},   {63, u"noextension", true, 0, 40, 1},
        {59, u"notes.txt", true, 0, 40, 1},  {58, u"fake2.jpg", true, 0, 40, 0},
    };
    for (const Case& c : cases) {
        MftRecordBuilder record(c.number, kDeletedFile);
        record.FileName(5, c.name);
        if (c.resident)
            record.ResidentData(std::span(text).first(c.residentBytes));
        else
            record.NonResidentData({{1, static_cast<int64_t>(c.cluster)}}, kCluster);
        volume_.PutRecord(c.number, record.Build());
    }
    OpenAndScan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Built by hand because fake.jpg is not in the listing and has no entry to take. The
        // record's sector, the cluster size and the name are what this check is given.
        FoundFile item;
        item.entrySector = volume_.RecordOffset(c.number) / 512;
        item.clusterSize = kCluster;
        // The names are plain ASCII, so narrowing each UTF-16 unit to a char loses nothing.
        item.SetName(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(engine_.CheckContent(item), c.expected);
    }
    // A picture whose content disagrees is left out of the listing.
    EXPECT_TRUE(tree_.count("/real.jpg"));
    EXPECT_FALSE(tree_.count("/fake.jpg"));
    EXPECT_TRUE(tree_.count("/notes.txt"));
}

TEST_F(FastNtfsSyntheticTest, ACancelledScanStopsAtOnceAndListingsCheckTheirArguments) {
    image_ = volume_.WriteTo(dir_ / "volume.img");
    imageHash_ = Sha256OfFile(image_);
    ASSERT_EQ(engine_.OpenImage(image_, 1001), 0);
    int calls = 0;
    ASSERT_EQ(engine_.SetCallbacks(
                  [](void* user, int, int, int, uint64_t, uint64_t, uint64_t, int) -> int {
                      ++*static_cast<int*>(user);
                      return RESULT_CANCELLED;
                  },
                  nullptr, &calls, 100),
              0);
    EXPECT_EQ(engine_.Scan(""), RESULT_CANCELLED);
    EXPECT_EQ(calls, 1);
    std::vector<FoundFile> children;
    EXPECT_EQ(engine_.ListChildren(nullptr, 3, &children), 87);
    int count = 0;
    EXPECT_EQ(engine_.CountFiles(nullptr, 3, &count), 87);
    EXPECT_EQ(engine_.Recover(nullptr, dir_ / "x", 0), 87);
}

TEST_F(FastNtfsSyntheticTest, FindsTheFreeRunOfTheVolumeBitmap) {
    OpenAndScan();
    ASSERT_EQ(engine_.BuildAllocationMap(), 0);
    uint64_t position = 0;
    uint64_t length = 0;
    // The position goes in as the sector to search from and comes back as the start of the free
    // run, with both results counted in sectors.
    EXPECT_EQ(engine_.NextFreeExtent(&position, &length), 1);
    EXPECT_EQ(position, 800u);
    EXPECT_EQ(length, 400u);
    position = engine_.SectorCount() + 5;
    // The return value is 1 here too, though no run was found. A caller has to look at the length,
    // which is 0, while the position is pulled back to the end of the volume.
    EXPECT_EQ(engine_.NextFreeExtent(&position, &length), 1);
    EXPECT_EQ(position, engine_.SectorCount());
    EXPECT_EQ(length, 0u);
}

TEST_F(FastNtfsSyntheticTest, ABitmapWithAHugeRunIsCutToTheVolume) {
    // The bitmap's run claims 2^40 clusters: only the part a bitmap of this volume needs is read.
    volume_.PutRecord(6, MftRecordBuilder(6, 1)
                             .FileName(5, u"$Bitmap", 3)
                             .NonResidentData({{uint64_t{1} << 40, 20}}, uint64_t{1} << 50)
                             .Build());
    OpenAndScan();
    ASSERT_EQ(engine_.BuildAllocationMap(), 0);
    uint64_t position = 0;
    uint64_t length = 0;
    engine_.NextFreeExtent(&position, &length);
    EXPECT_EQ(position, 800u);
    EXPECT_EQ(length, 400u);
}

TEST_F(FastNtfsSyntheticTest, LostParentsBecomePlaceholdersAndLoopsEnd) {
    // Parent outside the MFT, parent reused by a live file, parent without the signature.
    volume_.PutRecord(43, MftRecordBuilder(43, kDeletedFile).FileName(5000, u"orphan.txt").Build());
    volume_.PutRecord(44, MftRecordBuilder(44, mft::kFlagInUse).FileName(5, u"live.txt").Build());
    volume_.PutRecord(45, MftRecordBuilder(45, kDeletedFile).FileName(44, u"reused.txt").Build());
    volume_.PutRecord(46, MftRecordBuilder(46, kDeletedFile).FileName(47, u"blank.txt").Build());
    // A chain that loops: 40 -> 41 -> 40.
    volume_.PutRecord(40, MftRecordBuilder(40, kDeletedFolder).FileName(41, u"x").Build());
    volume_.PutRecord(41, MftRecordBuilder(41, kDeletedFolder).FileName(40, u"y").Build());
    volume_.PutRecord(42, MftRecordBuilder(42, kDeletedFile).FileName(40, u"looped.txt").Build());
    // A deleted file in \A\B with both folders alive.
    volume_.PutRecord(50, MftRecordBuilder(50, 3).FileName(5, u"A").Build());
    volume_.PutRecord(51, MftRecordBuilder(51, 3).FileName(50, u"B").Build());
    volume_.PutRecord(52, MftRecordBuilder(52, kDeletedFile).FileName(51, u"deep.txt").Build());
    // A folder whose name runs past its attribute, below an intact folder: the placeholder
    // standing in for it under the root must still lead to the file.
    volume_.PutRecord(56, MftRecordBuilder(56, kDeletedFolder).FileName(5, u"Whole").Build());
    std::vector<uint8_t> torn = MftRecordBuilder(57, kDeletedFolder).FileName(56, u"Torn").Build();
    // The attribute begins at 0x38. A name length of 255 characters would need 510 bytes, far more
    // than the attribute has, so both the name and the parent link of this folder are given up and
    // /Whole does not appear above under.txt.
    torn[0x38 + mft::kNameLength] = 255;
    volume_.PutRecord(57, torn);
    volume_.PutRecord(58, MftRecordBuilder(58, kDeletedFile).FileName(57, u"under.txt").Build());
    OpenAndScan();
    EXPECT_TRUE(tree_.count("/LostFolder57/under.txt"));
    EXPECT_TRUE(tree_.count("/LostFolder5000/orphan.txt"));
    EXPECT_TRUE(tree_.count("/LostFolder44/reused.txt"));
    EXPECT_TRUE(tree_.count("/LostFolder47/blank.txt"));
    EXPECT_TRUE(tree_.count("/A/B/deep.txt"));
    // This cluster size marks an entry as a placeholder and tells it from a folder read from a
    // record.
    EXPECT_EQ(tree_.at("/LostFolder44").record.clusterSize, kPlaceholderClusterSize);
    EXPECT_EQ(tree_.at("/A/B").record.isFolder, 1u);
    EXPECT_FALSE(tree_.count("/live.txt"));
    // The looped chain ends: its three records are stored, hanging under no reachable folder.
    std::vector<FoundFile> all;
    // The search by type goes over the stored records and not down the folders, so it finds the
    // looped file that no path from the root leads to.
    ASSERT_EQ(engine_.FindByType("*.txt", &all), 0);
    bool looped = false;
    for (const FoundFile& f : all)
        looped |= f.Name() == "looped.txt";
    EXPECT_TRUE(looped);
    EXPECT_EQ(progress_.back(), 100);
}

TEST_F(FastNtfsSyntheticTest, SkipsDamagedRecordsAndReportsRunsPastTheVolume) {
    const std::vector<uint8_t> good =
        MftRecordBuilder(16, kDeletedFile).FileName(5, u"good.txt").Build();
    // One field to overwrite in an otherwise good record; the width in bytes picks the matching
    // store below.
    struct Damage {
        uint32_t number;
        size_t offset;
        uint32_t value;
        size_t width;
    };
    const Damage damages[] = {
        {17, 0x14, 2000, 2},        // first attribute past the record
        {18, 0x18, 5000, 4},        // bytes in use past the record
        {19, 0x38 + 4, 5000, 4},    // attribute length past the record
        {20, 0x38 + 0x58, 255, 1},  // a name longer than its attribute
    };
    volume_.PutRecord(16, good);
    for (const Damage& d : damages) {
        std::vector<uint8_t> record =
            MftRecordBuilder(d.number, kDeletedFile).FileName(5, u"bad.txt").Build();
        if (d.width == 1)
            record[d.offset] = static_cast<uint8_t>(d.value);
        else if (d.width == 2)
            StoreLe16(record, d.offset, static_cast<uint16_t>(d.value));
        else
            StoreLe32(record, d.offset, d.value);
        volume_.PutRecord(d.number, record);
    }
    volume_.PutRecord(54, MftRecordBuilder(54, kDeletedFile)
                              .FileName(5, u"beyond.bin")
                              .NonResidentData({{2, 100000}}, 2 * kCluster)
                              .Build());
    OpenAndScan();
    // Only good.txt and beyond.bin remain. The scan lists beyond.bin although its runs leave the
    // volume; the error appears when its data is read.
    EXPECT_EQ(tree_.size(), 2u);
    EXPECT_TRUE(tree_.count("/good.txt"));
    RecoverBytes("/beyond.bin", 87);
    // A file that fails at its first read makes a single call, which carries both the final 100
    // and the error.
    ASSERT_EQ(log_.calls.size(), 1u);
    EXPECT_EQ(log_.calls[0].progress, 100);
    EXPECT_EQ(log_.calls[0].code, 87);
}

TEST_F(FastNtfsSyntheticTest, AnUnreadableMftGivesAnEmptyLogAndAFinalProgressCall) {
    // Overwrites the signature of record 0, which describes where the MFT lies. Record 16 is
    // intact but cannot be reached without it. The scan still returns 0, as OpenAndScan requires.
    volume_.image().PutText(volume_.RecordOffset(0), "BAAD");
    volume_.PutRecord(16, MftRecordBuilder(16, kDeletedFile).FileName(5, u"x.txt").Build());
    OpenAndScan();
    EXPECT_TRUE(tree_.empty());
    EXPECT_EQ(engine_.GetItemCount(), 0u);
    EXPECT_EQ(progress_, std::vector<int>{100});
}

TEST_F(FastNtfsSyntheticTest, AnMftWithHugeRunsEndsWithAReadErrorInsteadOfReadingOn) {
    // The MFT's own runs: the real 16 clusters, a hole of 2^40 clusters, then 2^30 clusters that
    // run past the volume's end.
    volume_.PutRecord(
        0,
        MftRecordBuilder(0, 1)
            .FileName(5, u"$MFT", 3)
            .NonResidentData({{16, 4}, {uint64_t{1} << 40, std::nullopt}, {uint64_t{1} << 30, 100}},
                             SyntheticNtfs::kMftRecords * 1024)
            .Build());
    volume_.PutRecord(16, MftRecordBuilder(16, kDeletedFile).FileName(5, u"kept.txt").Build());
    image_ = volume_.WriteTo(dir_ / "volume.img");
    imageHash_ = Sha256OfFile(image_);
    ASSERT_EQ(engine_.OpenImage(image_, 1001), 0);
    EXPECT_EQ(engine_.Scan(""), 87);
    // What was parsed before the error stays in the log.
    EXPECT_EQ(engine_.GetItemCount(), 1u);
}

TEST_F(FastNtfsSyntheticTest, AScanWhoseLogCannotBeCreatedFailsInsteadOfFindingNothing) {
    volume_.PutRecord(16, MftRecordBuilder(16, kDeletedFile).FileName(5, u"x.txt").Build());
    image_ = volume_.WriteTo(dir_ / "volume.img");
    imageHash_ = Sha256OfFile(image_);
    // A file where the scan-log folder belongs.
    std::ofstream(dir_ / "blocked") << "x";
    // The registry's folder would lie below a regular file, so it cannot be created. The test
    // needs its own registry and engine, as the fixture's ones have a usable folder.
    ScanLogRegistry blocked(dir_ / "blocked" / "logs");
    CFastNtfsRecovery engine(blocked);
    // Opening needs no log and succeeds; the failure belongs to the scan.
    ASSERT_EQ(engine.OpenImage(image_, 1001), 0);
    EXPECT_NE(engine.Scan(""), 0);
}

TEST_F(FastNtfsSyntheticTest, RefusesAVolumeWithUnsupportedGeometry) {
    // 0xF8 encodes 256 sectors per cluster as a negative power of two.
    volume_.image().PutU8(0x0D, 0xF8);
    image_ = volume_.WriteTo(dir_ / "volume.img");
    imageHash_ = Sha256OfFile(image_);
    EXPECT_EQ(engine_.OpenImage(image_, 1001), 87);
    // After a refused open there is no volume to scan, so the scan returns the same 87 and the log
    // stays empty.
    EXPECT_EQ(engine_.Scan(""), 87);
    EXPECT_EQ(engine_.GetItemCount(), 0u);
}

}  // namespace
}  // namespace torvane::testing
