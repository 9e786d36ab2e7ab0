// The image writer on in-memory disks, sparse files and a fake device tree: what lands in the
// image, progress and time left, cancelling, bad sectors, and targets it must refuse.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

#include "engine/recovery_engine.h"
#include "imaging/image_test_util.h"
#include "imaging/image_writer.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::ReadWholeFile;
using testing::SyntheticImage;
using testing::TempDir;

// Comes to 128 sectors, since the tests below count 65536 bytes to a piece.
constexpr uint64_t kPieceSectors = kImagePieceBytes / 512;

// `done` and `total` count sectors, not bytes. `secondsLeft` is -1 as long as there is no
// estimate.
struct ProgressCall {
    int percent;
    uint64_t done;
    uint64_t total;
    int32_t secondsLeft;
};

// Records every progress call; stops with `stopValue` at call number `stopAt` (1-based).
struct ProgressLog {
    std::vector<ProgressCall> calls;
    size_t stopAt = 0;
    int stopValue = 0;

    static int Record(void* user, int percent, uint64_t done, uint64_t total, int32_t left) {
        auto* log = static_cast<ProgressLog*>(user);
        log->calls.push_back({percent, done, total, left});
        // The call is stored before this test, so `size()` is its 1-based number. With `stopAt` at
        // 0 nothing ever matches, and the copy runs through.
        return log->calls.size() == log->stopAt ? log->stopValue : 0;
    }
};

SyntheticImage PatternDisk(uint64_t sectors) {
    SyntheticImage disk(sectors * 512);
    for (uint64_t lba = 0; lba < sectors; ++lba)
        disk.MarkSector(lba);
    return disk;
}

// A count of 0 gives an empty vector, which is what the case with a bad first sector expects to
// read back.
std::vector<uint8_t> SectorsOf(const SyntheticImage& disk, uint64_t first, uint64_t count) {
    const auto bytes = disk.bytes().subspan(first * 512, count * 512);
    return {bytes.begin(), bytes.end()};
}

// Opens and copies in one step and returns the error of whichever failed first. The device comes
// separately from `disk`, which only supplies the size here, so that a test can add bad ranges or
// short reads to the device and still compare with the intact disk. The writer is destroyed on
// return, before the caller reads the target.
ErrorCode CopyFromMemory(const SyntheticImage& disk, std::unique_ptr<MemorySectorDevice> device,
                         const std::filesystem::path& target, uint64_t first, uint64_t count,
                         ProgressLog* log) {
    SectorSource source;
    OpenMemorySource(std::move(device), disk.size(), &source);
    ImageWriter writer;
    writer.progress = ProgressLog::Record;
    if (const ErrorCode rc =
            OpenImageWriterOnSource(&writer, target, std::move(source), first, count, log);
        rc != 0) {
        return rc;
    }
    return CopyImage(&writer);
}

// A partition of 1,000,000 sectors: exactly 512,000,000 bytes, starting with the partition's
// first sector, in 7812 full pieces and a last one of 512,000,000 - 7812 * 65536 = 32,768 bytes.
TEST(ImageWriter, MillionSectorPartitionCopiesExactlyWithAShortLastPiece) {
    TempDir dir;
    constexpr uint64_t kStart = 2048;
    constexpr uint64_t kCount = 1000000;
    const std::filesystem::path disk = dir / "disk.img";
    {
        // A sparse disk with marked sectors where pieces begin and end.
        std::ofstream(disk).close();
        // The disk ends 100 sectors after the partition, so a copy that ran too far would find
        // data there rather than the end of the source.
        std::filesystem::resize_file(disk, (kStart + kCount + 100) * 512);
        // Opening with `in` as well as `out` keeps the existing contents; `out` alone would
        // truncate the file to nothing. This mode needs the file to exist, which is why it is
        // created first.
        std::fstream out(disk, std::ios::binary | std::ios::in | std::ios::out);
        // The first and last of these lie just outside the partition and must not be copied. 127
        // and 128 are the two sides of the first piece boundary. The last full piece ends after
        // 7812 * 128 = 999,936 sectors, so `kCount - 65` and `kCount - 64` are the two sides of
        // the last boundary.
        for (const uint64_t lba :
             {kStart - 1, kStart, kStart + 127, kStart + 128, kStart + kCount - 65,
              kStart + kCount - 64, kStart + kCount - 1, kStart + kCount}) {
            SyntheticImage sector(512);
            sector.MarkSector(0);
            // Each sector is sector 0 of its own small image, so the mark alone would not tell
            // them apart. The disk LBA over the first eight bytes does.
            sector.PutLe64(0, lba);
            out.seekp(static_cast<std::streamoff>(lba * 512));
            out.write(reinterpret_cast<const char*>(sector.bytes().data()), 512);
        }
    }
    const std::filesystem::path target = dir / "partition.img";
    ProgressLog log;
    ImageWriter writer;
    writer.progress = ProgressLog::Record;
    ASSERT_EQ(OpenImageWriterOnDevice(&writer, target, disk, kStart, kCount, &log), 0);
    ASSERT_EQ(CopyImage(&writer), 0);

    std::string where;
    EXPECT_TRUE(testing::FileRegionEquals(disk, kStart * 512, target, 512000000, &where)) << where;
    std::vector<uint8_t> first(8);
    std::ifstream(target, std::ios::binary).read(reinterpret_cast<char*>(first.data()), 8);
    // The LBA was stored little-endian: 2048 is 0x0800, so the bytes are 0x00 and 0x08, and 0 | (8
    // << 8) gives 2048 again. An image that began at sector 0 of the disk would fail here.
    EXPECT_EQ(first[0] | (first[1] << 8), static_cast<int>(kStart & 0xFFFF));

    // One call per piece, rounded up for the short one: (1,000,000 + 127) / 128 = 7813.
    ASSERT_EQ(log.calls.size(), (kCount + kPieceSectors - 1) / kPieceSectors);
    for (size_t i = 0; i + 1 < log.calls.size(); ++i)
        ASSERT_EQ(log.calls[i].done, (i + 1) * kPieceSectors) << "call " << i;
    const ProgressCall& last = log.calls.back();
    EXPECT_EQ(log.calls.size(), 7813u);
    EXPECT_EQ((last.done - log.calls[log.calls.size() - 2].done) * 512, 32768u);
    EXPECT_EQ(last.done, kCount);
    EXPECT_EQ(last.total, kCount);
    EXPECT_EQ(last.percent, 100);
}

// A clock that moves one second per reading.
uint64_t g_fakeNowMs = 0;
// The expected times below hold only if the writer reads the clock once per piece; a second
// reading per piece would make the copy look half as fast.
uint64_t SteppingClock() {
    g_fakeNowMs += 1000;
    return g_fakeNowMs;
}

TEST(ImageWriter, TimeLeftAppearsAfterFiveSecondsAndIsRenewedEveryFive) {
    TempDir dir;
    const SyntheticImage disk = PatternDisk(20 * kPieceSectors);
    SectorSource source;
    OpenMemorySource(disk.ToDevice(), disk.size(), &source);
    ProgressLog log;
    ImageWriter writer;
    writer.progress = ProgressLog::Record;
    writer.clockMs = SteppingClock;
    // The clock is a global, so it is set back for the case that the test runs more than once in a
    // process.
    g_fakeNowMs = 0;
    ASSERT_EQ(OpenImageWriterOnSource(&writer, dir / "t.img", std::move(source), 0, 0, &log), 0);
    ASSERT_EQ(CopyImage(&writer), 0);
    ASSERT_EQ(log.calls.size(), 20u);
    // One piece per second: 65536 bytes/s. After 5 s, 15 pieces are left; after 10 s, 10; ...
    std::vector<int32_t> left;
    std::vector<int> percent;
    for (const ProgressCall& call : log.calls) {
        left.push_back(call.secondsLeft);
        percent.push_back(call.percent);
    }
    // At call 5, 5 pieces have taken 5 s, so the other 15 need 15 s. That figure stands until call
    // 10, where 10 pieces are left, and so on down to 0 at call 20. Before the first estimate the
    // value is -1.
    EXPECT_EQ(left, (std::vector<int32_t>{-1, -1, -1, -1, 15, 15, 15, 15, 15, 10,
                                          10, 10, 10, 10, 5,  5,  5,  5,  5,  0}));
    EXPECT_EQ(percent, (std::vector<int>{5,  10, 15, 20, 25, 30, 35, 40, 45, 50,
                                         55, 60, 65, 70, 75, 80, 85, 90, 95, 100}));
}

TEST(ImageWriter, StopsKeepWhatWasCopiedAndNothingElse) {
    const SyntheticImage disk = PatternDisk(10 * kPieceSectors);
    struct Case {
        const char* what;
        // Optional because sector 0 is itself one of the bad sectors tried, so 0 cannot stand for
        // "none".
        std::optional<uint64_t> badSector;
        size_t stopAt;  // progress call that cancels; 0 = none
        size_t maxReadBytes;
        ErrorCode result;
        // How many sectors from the start of the disk the target must hold after the stop.
        uint64_t imageSectors;
    };
    // Cancelling in call 3 keeps three pieces, because a piece is already written when its call
    // comes. The bad sector is 2 * 128 + 44 = 300, inside the third piece (256 to 383): the image
    // then ends at sector 256, and the 44 good sectors before the bad one are not kept.
    for (const Case& c : {
             Case{"cancel at the third piece", {}, 3, 0, RESULT_CANCELLED, 3 * kPieceSectors},
             Case{"bad sector in the third piece", 2 * kPieceSectors + 44, 0, 0, err::kReadFault,
                  2 * kPieceSectors},
             Case{"bad first sector", 0, 0, 0, err::kReadFault, 0},
             Case{"reads of 1000 bytes at a time", {}, 0, 1000, 0, 10 * kPieceSectors},
         }) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto device = disk.ToDevice();
        if (c.badSector)
            device->AddBadRange(*c.badSector * 512, 512);
        // 1000 is no multiple of 512, so reads stop in the middle of sectors and the writer has to
        // put each piece together from several of them.
        if (c.maxReadBytes != 0)
            device->SetMaxReadBytes(c.maxReadBytes);
        ProgressLog log;
        log.stopAt = c.stopAt;
        log.stopValue = RESULT_CANCELLED;
        EXPECT_EQ(CopyFromMemory(disk, std::move(device), dir / "t.img", 0, 0, &log), c.result);
        EXPECT_EQ(ReadWholeFile(dir / "t.img"), SectorsOf(disk, 0, c.imageSectors));
    }
}

TEST(ImageWriter, ALargerExistingTargetIsCutToTheCopiedLength) {
    TempDir dir;
    const SyntheticImage disk = PatternDisk(3000);
    // 4 MiB of filler against 1500 * 512 = 768,000 copied bytes: if the file were only overwritten
    // and not cut, the filler would remain behind the copy. The temporary stream closes at the end
    // of this statement, so the filler is on disk before the copy starts.
    std::ofstream(dir / "old.img", std::ios::binary) << std::string(4 << 20, '\xEE');
    ProgressLog log;
    ASSERT_EQ(CopyFromMemory(disk, disk.ToDevice(), dir / "old.img", 1000, 1500, &log), 0);
    EXPECT_EQ(ReadWholeFile(dir / "old.img"), SectorsOf(disk, 1000, 1500));
}

TEST(ImageWriter, RefusesRangesPastTheDiskWithoutCreatingTheTarget) {
    TempDir dir;
    const SyntheticImage disk = PatternDisk(100);
    ProgressLog log;
    // On 100 sectors, 0 + 101 and 50 + 51 both end one sector too far. The third range starts past
    // the end, so a count of 0 does not make it valid.
    for (const auto& [first, count] : {std::pair<uint64_t, uint64_t>{0, 101}, {50, 51}, {101, 0}}) {
        EXPECT_EQ(CopyFromMemory(disk, disk.ToDevice(), dir / "t.img", first, count, &log),
                  err::kInvalidParameter)
            << first << "+" << count;
        EXPECT_FALSE(std::filesystem::exists(dir / "t.img"));
    }
    // Up to the last sector is fine; a count of 0 takes the rest of the disk.
    EXPECT_EQ(CopyFromMemory(disk, disk.ToDevice(), dir / "t.img", 60, 0, &log), 0);
    EXPECT_EQ(ReadWholeFile(dir / "t.img"), SectorsOf(disk, 60, 40));
}

TEST(ImageWriter, NeverWritesOntoItsSource) {
    TempDir dir;
    const SyntheticImage disk = PatternDisk(300);
    const std::filesystem::path source = dir / "disk.img";
    disk.WriteTo(source);
    std::filesystem::create_hard_link(source, dir / "same-inode.img");
    std::filesystem::create_symlink(source, dir / "link.img");
    std::filesystem::create_directory(dir / "folder");
    // The hard link is an ordinary file with a name of its own, so comparing paths, even resolved
    // ones, would not show that it is the source. The folder is not the source but must be refused
    // with the same code.
    for (const char* target : {"disk.img", "same-inode.img", "link.img", "folder"}) {
        ImageWriter writer;
        EXPECT_EQ(OpenImageWriterOnDevice(&writer, dir / target, source, 0, 0, nullptr),
                  err::kInvalidParameter)
            << target;
    }
    // The refusal must come before a target is opened for writing, since truncating any of the
    // three names would empty the source.
    EXPECT_EQ(ReadWholeFile(source), SectorsOf(disk, 0, 300));
}

// Disks are found by number as `ListWholeDisks` numbers them; a count of 0 is the whole disk.
TEST(ImageWriter, WholeDiskByNumberOnAFakeTree) {
    TempDir root;
    for (const char* name : {"sda", "sdb"})
        std::filesystem::create_directories(root / "sys/block" / name);
    std::filesystem::create_directories(root / "dev");
    // The two sizes differ, so taking the wrong disk would show in the total as well as in the
    // bytes.
    const SyntheticImage sda = PatternDisk(64);
    const SyntheticImage sdb = PatternDisk(700);
    sda.WriteTo(root / "dev/sda");
    sdb.WriteTo(root / "dev/sdb");
    ProgressLog log;
    ImageWriter writer;
    writer.progress = ProgressLog::Record;
    // Number 1 is sdb, as sda is number 0. The last argument puts the fake tree in place of the
    // real root.
    ASSERT_EQ(WriteImage(&writer, 1, 0, 0, root / "whole.img", &log, root.path()), 0);
    EXPECT_EQ(ReadWholeFile(root / "whole.img"), SectorsOf(sdb, 0, 700));
    EXPECT_EQ(log.calls.back().total, 700u);
    // The writer outlives the call, so these checks show that `WriteImage` itself closes both
    // ends.
    EXPECT_FALSE(writer.device.IsOpen());
    EXPECT_FALSE(writer.file.IsOpen());
    // Only numbers 0 and 1 exist in the tree. The same writer object is used again after a
    // finished copy.
    EXPECT_EQ(WriteImage(&writer, 2, 0, 0, root / "none.img", &log, root.path()),
              err::kFileNotFound);
}

}  // namespace
}  // namespace torvane
