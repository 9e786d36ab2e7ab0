// Rescue copies of a real block device with unreadable sectors (a loop device over this
// project's FUSE server, see support/bad_sector_disk.h): the image and map of `torvane-cli image
// --rescue`, the map as ddrescuelog reads it, and a copy interrupted half way (by SIGINT, and by
// a cancel through the callback) that the next run finishes without reading finished areas again.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imaging/image_test_util.h"
#include "imaging/rescue_copy.h"
#include "imaging/rescue_map.h"
#include "support/bad_sector_disk.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::ByteRange;
using testing::RunCli;
using testing::StartCli;
using testing::WaitCli;

constexpr uint64_t kDiskBytes = 16u << 20;
// Page-aligned: the FUSE server is asked for whole pages.
const std::vector<ByteRange> kBad = {
    {4u << 20, 8192}, {(8u << 20) - 4096, 12288}, {11u << 20, 1u << 20}};

fs::path MakeSource(const fs::path& folder) {
    std::vector<uint8_t> bytes(kDiskBytes);
    std::mt19937 random(7);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    const fs::path path = folder / "source.img";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> Expected(const fs::path& source) {
    std::vector<uint8_t> bytes = testing::ReadWholeFile(source);
    for (const ByteRange& range : kBad)
        std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(range.start), range.length, 0);
    return bytes;
}

// The bad areas of a map file as "pos+size status" pairs.
std::string UnfinishedAreas(const fs::path& mapPath) {
    RescueMap map;
    std::string error;
    if (LoadRescueMap(mapPath, kDiskBytes, &map, &error) != 0)
        return "unreadable map: " + error;
    std::string text;
    map.ForEach([&](const RescueArea& area) {
        if (area.status != AreaStatus::kFinished)
            text += std::to_string(area.pos) + "+" + std::to_string(area.size) +
                    static_cast<char>(area.status) + " ";
    });
    return text;
}

std::string ExpectedAreas() {
    std::string text;
    for (const ByteRange& range : kBad)
        text += std::to_string(range.start) + "+" + std::to_string(range.length) + "- ";
    return text;
}

size_t FailedReads(const testing::BadSectorDisk& disk) {
    size_t failed = 0;
    for (const testing::ServedRead& read : disk.Reads())
        failed += read.failed ? 1 : 0;
    return failed;
}

// Reads from index `from` on that re-read bytes a finished area of `map` held.
std::string RereadsOfFinished(const std::vector<testing::ServedRead>& reads, size_t from,
                              const RescueMap& map) {
    std::string text;
    for (size_t i = from; i < reads.size(); ++i) {
        const testing::ServedRead& read = reads[i];
        for (uint64_t at = read.offset; at < read.offset + read.length && at < map.size();) {
            const RescueArea area = map.AreaAt(at);
            if (area.status == AreaStatus::kFinished) {
                text += std::to_string(read.offset) + "+" + std::to_string(read.length) + " ";
                break;
            }
            at = area.pos + area.size;
        }
    }
    return text;
}

// Passes reads on to the device and keeps each one's range.
class ReadRecorder final : public SectorDevice {
  public:
    explicit ReadRecorder(std::unique_ptr<SectorDevice> device) : device_(std::move(device)) {}
    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
        reads.push_back({offset, buffer.size(), false});
        return device_->ReadAt(offset, buffer, got);
    }
    std::vector<testing::ServedRead> reads;

  private:
    std::unique_ptr<SectorDevice> device_;
};

// Continues the map beside `image` in this process, as the command does, and gives the reads of
// the copy. (The FUSE server's log cannot tell them apart: other processes probe every loop
// device for file systems meanwhile, and the command itself probes its source first.)
ErrorCode ContinueInProcess(const std::string& device, const fs::path& image,
                            std::vector<testing::ServedRead>* reads) {
    const fs::path mapPath = image.string() + ".map";
    RescueMap map;
    std::string error;
    if (LoadRescueMap(mapPath, kDiskBytes, &map, &error) != 0)
        return err::kInvalidParameter;
    std::unique_ptr<SectorDevice> source;
    if (const ErrorCode rc = OpenRescueSource(device, &source); rc != 0)
        return rc;
    ReadRecorder recorder(std::move(source));
    const int fd = ::open(image.c_str(), O_RDWR);
    if (fd < 0)
        return err::kFileNotFound;
    const ErrorCode rc = RunRescueCopy(recorder, 0, fd, &map, mapPath, RescueOptions(), {});
    ::close(fd);
    *reads = std::move(recorder.reads);
    return rc;
}

class RescueDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!testing::CanMakeBadSectorDisks(&why))
            GTEST_SKIP() << why;
        source_ = MakeSource(dir_.path());
    }
    testing::TempDir dir_;
    fs::path source_;
};

TEST_F(RescueDeviceTest, ImageHoldsEveryGoodByteAndTheMapExactlyTheBadRanges) {
    testing::BadSectorDisk disk(source_, kBad, dir_.path());
    ASSERT_FALSE(disk.devicePath().empty()) << disk.error();
    ASSERT_TRUE(disk.error().empty()) << disk.error();
    const fs::path image = dir_ / "rescued.img";
    ASSERT_EQ(RunCli({"image", disk.devicePath(), image.string(), "--rescue", "--retries", "1"}),
              0);
    EXPECT_TRUE(testing::ReadWholeFile(image) == Expected(source_));
    EXPECT_EQ(UnfinishedAreas(dir_ / "rescued.img.map"), ExpectedAreas());

    // ddrescuelog reads the map and lists the same bad 4 KiB blocks.
    const testing::CommandResult listed = testing::RunCommand(
        {"ddrescuelog", "-b", "4096", "--list-blocks=-", (dir_ / "rescued.img.map").string()});
    ASSERT_EQ(listed.exitCode, 0);
    std::string expected;
    for (const ByteRange& range : kBad) {
        for (uint64_t block = range.start / 4096; block < (range.start + range.length) / 4096;
             ++block)
            expected += std::to_string(block) + "\n";
    }
    EXPECT_EQ(listed.output, expected);

    // Another run over the finished map reads nothing that was copied.
    ASSERT_EQ(RunCli({"image", disk.devicePath(), image.string(), "--rescue"}), 0);
    std::vector<testing::ServedRead> reads;
    ASSERT_EQ(ContinueInProcess(disk.devicePath(), image, &reads), 0);
    RescueMap map;
    std::string error;
    ASSERT_EQ(LoadRescueMap(dir_ / "rescued.img.map", kDiskBytes, &map, &error), 0) << error;
    EXPECT_EQ(RereadsOfFinished(reads, 0, map), "");
    EXPECT_TRUE(testing::ReadWholeFile(image) == Expected(source_));
}

TEST_F(RescueDeviceTest, SigintHalfWayKeepsImageAndMapAndTheNextRunFinishesThem) {
    // Slow reads, so that the interrupt lands in the middle of the copy.
    testing::BadSectorDisk disk(source_, kBad, dir_.path(), 10);
    ASSERT_TRUE(!disk.devicePath().empty() && disk.error().empty()) << disk.error();
    const fs::path image = dir_ / "rescued.img";
    const fs::path mapPath = dir_ / "rescued.img.map";
    const pid_t pid = StartCli({"image", disk.devicePath(), image.string(), "--rescue"});
    ASSERT_GT(pid, 0);
    // Interrupt once the forward pass is a few MiB in.
    auto copying = [&] {
        for (const testing::ServedRead& read : disk.Reads()) {
            if (read.length >= 65536 && read.offset >= (3u << 20) && read.offset < (6u << 20))
                return true;
        }
        return false;
    };
    for (int i = 0; i < 1000 && !copying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto sentAt = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    EXPECT_EQ(WaitCli(pid), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - sentAt, std::chrono::seconds(1));
    ASSERT_TRUE(fs::exists(image));
    RescueMap interrupted;
    std::string error;
    ASSERT_EQ(LoadRescueMap(mapPath, kDiskBytes, &interrupted, &error), 0) << error;
    EXPECT_GT(interrupted.BytesWith(AreaStatus::kFinished), 0u);
    EXPECT_GT(interrupted.BytesWith(AreaStatus::kNonTried), 0u);

    const size_t failedBefore = FailedReads(disk);
    std::vector<testing::ServedRead> reads;
    ASSERT_EQ(ContinueInProcess(disk.devicePath(), image, &reads), 0);
    EXPECT_TRUE(testing::ReadWholeFile(image) == Expected(source_));
    EXPECT_EQ(UnfinishedAreas(mapPath), ExpectedAreas());
    EXPECT_EQ(RereadsOfFinished(reads, 0, interrupted), "");
    // The unreadable sectors were the device's answers.
    EXPECT_GT(FailedReads(disk), failedBefore);
}

TEST_F(RescueDeviceTest, ContinuesWhatDdrescueStarted) {
    testing::BadSectorDisk disk(source_, kBad, dir_.path());
    ASSERT_TRUE(!disk.devicePath().empty() && disk.error().empty()) << disk.error();
    const fs::path image = dir_ / "rescued.img";
    const fs::path mapPath = dir_ / "rescued.img.map";
    // ddrescue copies the first 9 MiB, bad sectors included, without scraping.
    const testing::CommandResult started = testing::RunCommand(
        {"ddrescue", "-n", "-s", "9MiB", disk.devicePath(), image.string(), mapPath.string()});
    ASSERT_EQ(started.exitCode, 0);
    ASSERT_EQ(RunCli({"image", disk.devicePath(), image.string(), "--rescue"}), 0);
    EXPECT_TRUE(testing::ReadWholeFile(image) == Expected(source_));
    EXPECT_EQ(UnfinishedAreas(mapPath), ExpectedAreas());
}

TEST_F(RescueDeviceTest, CancelThroughTheCallbackThenContinueGivesTheSameImageAndMap) {
    testing::BadSectorDisk disk(source_, kBad, dir_.path());
    ASSERT_TRUE(!disk.devicePath().empty() && disk.error().empty()) << disk.error();
    const fs::path image = dir_ / "rescued.img";
    const fs::path mapPath = dir_ / "rescued.img.map";
    {
        std::unique_ptr<SectorDevice> device;
        ASSERT_EQ(OpenRescueSource(disk.devicePath(), &device), 0);
        const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kDiskBytes), 0);
        RescueMap map(kDiskBytes);
        RescueOptions options;
        // Half of the source copied, then cancel.
        RescueCallbacks callbacks;
        callbacks.user = &map;
        callbacks.cancelled = [](void* user) {
            return static_cast<RescueMap*>(user)->BytesWith(AreaStatus::kFinished) >=
                   kDiskBytes / 2;
        };
        EXPECT_EQ(RunRescueCopy(*device, 0, fd, &map, mapPath, options, callbacks),
                  err::kCancelled);
        ::close(fd);
    }
    RescueMap half;
    std::string error;
    ASSERT_EQ(LoadRescueMap(mapPath, kDiskBytes, &half, &error), 0) << error;
    EXPECT_GE(half.BytesWith(AreaStatus::kFinished), kDiskBytes / 2);
    EXPECT_GT(half.BytesWith(AreaStatus::kNonTried), 0u);

    // The command continues the map.
    ASSERT_EQ(RunCli({"image", disk.devicePath(), image.string(), "--rescue"}), 0);
    EXPECT_TRUE(testing::ReadWholeFile(image) == Expected(source_));
    EXPECT_EQ(UnfinishedAreas(mapPath), ExpectedAreas());

    // ddrescue itself continues the finished map and finds nothing left to do.
    const testing::CommandResult again = testing::RunCommand(
        {"ddrescue", "-n", disk.devicePath(), image.string(), mapPath.string()});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(UnfinishedAreas(mapPath), ExpectedAreas());
}

}  // namespace
}  // namespace torvane
