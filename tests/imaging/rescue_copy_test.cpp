// The rescue copy on a device in memory whose bad ranges fail every read that touches them: the
// image, the map, a cancel and the continued run, and retries of sectors that come back.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/image_test_util.h"
#include "imaging/rescue_copy.h"
#include "imaging/rescue_map.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

struct BadRange {
    uint64_t offset;
    uint64_t length;
    int failuresLeft;  // -1: never readable
};

// Logs every read; a read touching a bad range fails (and uses up one of its failures).
class FailingDevice final : public SectorDevice {
  public:
    FailingDevice(std::vector<uint8_t> bytes, std::vector<BadRange> bad)
        : bytes_(std::move(bytes)), bad_(std::move(bad)) {}

    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
        *got = 0;
        reads.push_back({offset, buffer.size()});
        for (BadRange& range : bad_) {
            if (range.failuresLeft != 0 && offset < range.offset + range.length &&
                range.offset < offset + buffer.size()) {
                if (range.failuresLeft > 0)
                    --range.failuresLeft;
                return err::kReadFault;
            }
        }
        if (offset >= bytes_.size())
            return err::kSuccess;
        const size_t n = std::min<uint64_t>(buffer.size(), bytes_.size() - offset);
        std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), n, buffer.begin());
        *got = n;
        return err::kSuccess;
    }

    struct Read {
        uint64_t offset;
        uint64_t length;
    };
    std::vector<Read> reads;

  private:
    std::vector<uint8_t> bytes_;
    std::vector<BadRange> bad_;
};

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096 + 1);
    return bytes;
}

std::string BadAreas(const RescueMap& map) {
    std::string text;
    map.ForEach([&](const RescueArea& area) {
        if (area.status != AreaStatus::kFinished)
            text += std::to_string(area.pos) + "+" + std::to_string(area.size) +
                    static_cast<char>(area.status) + " ";
    });
    return text;
}

constexpr uint64_t kSize = 8u << 20;

RescueOptions SmallPieces() {
    RescueOptions options;
    options.pieceBytes = 64 << 10;
    options.firstSkipBytes = 64 << 10;
    return options;
}

class RescueCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image_ = dir_ / "out.img";
        mapPath_ = dir_ / "out.img.map";
        fd_ = ::open(image_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd_, 0);
        ASSERT_EQ(::ftruncate(fd_, kSize), 0);
    }
    void TearDown() override { ::close(fd_); }

    // The image equals the source outside `bad` and is zero inside.
    void ExpectImage(const std::vector<uint8_t>& source, const std::vector<BadRange>& bad) {
        std::vector<uint8_t> expected = source;
        for (const BadRange& range : bad)
            std::fill_n(expected.begin() + static_cast<ptrdiff_t>(range.offset), range.length, 0);
        EXPECT_TRUE(testing::ReadWholeFile(image_) == expected);
    }

    testing::TempDir dir_;
    std::filesystem::path image_;
    std::filesystem::path mapPath_;
    int fd_ = -1;
};

TEST_F(RescueCopyTest, CopiesAroundBadRangesAndMapsExactlyThem) {
    const std::vector<uint8_t> source = Pattern(kSize);
    // One sector, a run across a piece boundary, a long area, and the last sector.
    const std::vector<BadRange> bad = {{4096, 512, -1},
                                       {(1 << 20) - 1024, 2048, -1},
                                       {3 << 20, 600 << 10, -1},
                                       {kSize - 512, 512, -1}};
    FailingDevice device(source, bad);
    RescueMap map(kSize);
    RescueProgress last;
    RescueCallbacks callbacks;
    callbacks.user = &last;
    callbacks.progress = [](void* user, const RescueProgress& p) {
        *static_cast<RescueProgress*>(user) = p;
    };
    ASSERT_EQ(RunRescueCopy(device, 0, fd_, &map, mapPath_, SmallPieces(), callbacks), 0);
    std::string expected;
    for (const BadRange& range : bad)
        expected += std::to_string(range.offset) + "+" + std::to_string(range.length) + "- ";
    EXPECT_EQ(BadAreas(map), expected);
    ExpectImage(source, bad);
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(last.badBytes, 512u + 2048 + (600 << 10) + 512);
    EXPECT_EQ(last.errorAreas, 4u);
    EXPECT_EQ(last.finishedBytes, kSize - last.badBytes);
    EXPECT_EQ(map.phase, RescuePhase::kFinished);

    // The saved map says the same.
    RescueMap saved;
    std::string error;
    ASSERT_EQ(LoadRescueMap(mapPath_, kSize, &saved, &error), 0) << error;
    EXPECT_EQ(BadAreas(saved), expected);

    // No piece is read in large more than once: the passes share the work out.
    std::vector<std::pair<uint64_t, uint64_t>> large;
    for (const auto& read : device.reads) {
        if (read.length > 512)
            large.emplace_back(read.offset, read.length);
    }
    std::sort(large.begin(), large.end());
    EXPECT_EQ(std::adjacent_find(large.begin(), large.end()), large.end());
}

TEST_F(RescueCopyTest, CancelledRunContinuesToTheSameResultWithoutRereading) {
    const std::vector<uint8_t> source = Pattern(kSize);
    const std::vector<BadRange> bad = {{1 << 20, 8192, -1}, {5 << 20, 64 << 10, -1}};
    // Cancelled after some reads at several points: in the first pass, and in the later ones.
    for (const size_t cancelAfter : {3u, 40u, 140u, 150u}) {
        SCOPED_TRACE(cancelAfter);
        ASSERT_EQ(::ftruncate(fd_, 0), 0);
        ASSERT_EQ(::ftruncate(fd_, kSize), 0);
        FailingDevice first(source, bad);
        RescueMap map(kSize);
        struct Cancel {
            FailingDevice* device;
            size_t after;
        } cancel{&first, cancelAfter};
        RescueCallbacks callbacks;
        callbacks.user = &cancel;
        callbacks.cancelled = [](void* user) {
            const auto* c = static_cast<Cancel*>(user);
            return c->device->reads.size() >= c->after;
        };
        ASSERT_EQ(RunRescueCopy(first, 0, fd_, &map, mapPath_, SmallPieces(), callbacks),
                  err::kCancelled);

        // The next run starts from the saved map only.
        RescueMap saved;
        std::string error;
        ASSERT_EQ(LoadRescueMap(mapPath_, kSize, &saved, &error), 0) << error;
        EXPECT_EQ(BadAreas(saved), BadAreas(map));
        const RescueMap before = saved;
        FailingDevice second(source, bad);
        ASSERT_EQ(RunRescueCopy(second, 0, fd_, &saved, mapPath_, SmallPieces(), {}), 0);
        EXPECT_EQ(BadAreas(saved), "1048576+8192- 5242880+65536- ");
        ExpectImage(source, bad);
        for (const auto& read : second.reads) {
            const RescueArea area = before.AreaAt(read.offset);
            EXPECT_FALSE(area.status == AreaStatus::kFinished &&
                         area.pos + area.size >= read.offset + read.length)
                << "read " << read.offset << "+" << read.length << " again";
        }
    }
}

TEST_F(RescueCopyTest, RetriesRecoverSectorsThatReadLater) {
    const std::vector<uint8_t> source = Pattern(kSize);
    // Fails the large read, trimming and scraping, then reads on the second retry; a sector
    // beside it never reads.
    const std::vector<BadRange> bad = {{2 << 20, 512, 3}, {(2 << 20) + 4096, 512, -1}};
    for (const int retries : {0, 1, 2}) {
        SCOPED_TRACE(retries);
        FailingDevice device(source, bad);
        RescueMap map(kSize);
        RescueOptions options = SmallPieces();
        options.retries = retries;
        ASSERT_EQ(RunRescueCopy(device, 0, fd_, &map, mapPath_, options, {}), 0);
        const std::string never = "2101248+512- ";
        // The large read fails, then trimming from the front; on its retries the sector reads.
        EXPECT_EQ(BadAreas(map), retries >= 2 ? never : "2097152+512- " + never);
    }
}

TEST_F(RescueCopyTest, ReadsTheRangeAtItsOffsetAndRefusesBadOptions) {
    const std::vector<uint8_t> source = Pattern(2 * kSize);
    FailingDevice device(source, {});
    RescueMap map(kSize);
    ASSERT_EQ(RunRescueCopy(device, kSize, fd_, &map, mapPath_, SmallPieces(), {}), 0);
    EXPECT_TRUE(testing::ReadWholeFile(image_) ==
                std::vector<uint8_t>(source.begin() + kSize, source.end()));

    RescueOptions odd = SmallPieces();
    odd.pieceBytes = 1000;
    RescueMap fresh(kSize);
    EXPECT_EQ(RunRescueCopy(device, 0, fd_, &fresh, mapPath_, odd, {}), err::kInvalidParameter);
}

}  // namespace
}  // namespace torvane
