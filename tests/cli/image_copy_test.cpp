// How `torvane-cli image` ends a copy: a whole image is kept and summed up; a read or write error
// keeps what was copied before it and names the failing sectors. In-memory disks stand in for a
// failing one, which no real device here can be made into, and a file-size limit for a full
// target.
#include "cli/image_copy.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image_test_util.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::SyntheticImage;

constexpr uint64_t kPieceSectors = kImagePieceBytes / 512;

// Makes writes past `bytes` fail with EFBIG for as long as it lives: a target that fills up.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::optional<uint64_t> bytes) : active_(bytes.has_value()) {
        if (!active_)
            return;
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{*bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        if (!active_)
            return;
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    bool active_;
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

struct CopyCase {
    const char* what;
    uint64_t firstSector;
    std::optional<uint64_t> badSector;  // absolute, on the disk
    std::optional<uint64_t> fileSizeLimit;
    bool targetExisted;
    int status;
    uint64_t keptSectors;  // what the image holds; nullopt below when it must be gone
    bool imageRemains;
    std::string message;  // a part of what standard output or error says
};

TEST(ImageCopyTest, EndsWithTheImageAUserOfAFailingDiskWants) {
    SyntheticImage disk(12 * kPieceSectors * 512);
    for (uint64_t lba = 0; lba < 12 * kPieceSectors; ++lba)
        disk.MarkSector(lba);
    const uint64_t count = 10 * kPieceSectors;
    const CopyCase cases[] = {
        {"complete", 0, std::nullopt, std::nullopt, false, 0, count, true,
         "Imaged SRC (sectors 0-1279 of disk:1, /dev/loop9) to "},
        {"bad sector in the third piece", 0, 2 * kPieceSectors + 5, std::nullopt, false, 1,
         2 * kPieceSectors, true,
         "cannot read sectors 256-383 of SRC: The system cannot read from the specified "
         "device. The copy stopped there: "},
        {"bad sector of a range further into the disk", 100, 100 + 3 * kPieceSectors, std::nullopt,
         false, 1, 3 * kPieceSectors, true, "sectors 384-511 of SRC (disk sectors 484-611)"},
        {"bad first sector of a new image", 0, 0, std::nullopt, false, 1, 0, false,
         "The copy stopped there: nothing was copied."},
        {"bad first sector over an older image", 0, 0, std::nullopt, true, 1, 0, true,
         " keeps the first 0 sectors (0 Bytes) of 1280."},
        {"target full after three pieces", 0, std::nullopt, 3 * kImagePieceBytes, false, 1,
         3 * kPieceSectors, true, "cannot write "},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const fs::path target = dir / "t.img";
        if (c.targetExisted)
            SyntheticImage(20 * kPieceSectors * 512, 0xEE).WriteTo(target);
        auto device = disk.ToDevice();
        if (c.badSector)
            device->AddBadRange(*c.badSector * 512, 512);
        SectorSource source;
        OpenMemorySource(std::move(device), disk.size(), &source);
        ImageWriter writer;
        ASSERT_EQ(
            OpenImageWriterOnSource(&writer, target, std::move(source), c.firstSector, count, {}),
            0);

        ImageJob job;
        job.source = "SRC";
        job.where = "sectors 0-1279 of disk:1, /dev/loop9";
        job.target = target;
        job.targetExisted = c.targetExisted;
        ProgressLine progress(stdout);  // not a terminal here: draws nothing
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int status = 0;
        {
            const FileSizeLimit limit(c.fileSizeLimit);
            status = CopyImageAndReport(&writer, job, &progress);
        }
        const std::string said =
            ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        ASSERT_EQ(fs::exists(target), c.imageRemains) << said;
        if (c.imageRemains) {
            const auto kept = disk.bytes().subspan(c.firstSector * 512, c.keptSectors * 512);
            EXPECT_EQ(ReadWholeFile(target), std::vector<uint8_t>(kept.begin(), kept.end()));
        }
        if (c.status != 0 && c.imageRemains) {
            EXPECT_NE(said.find(target.string() + " keeps the first " +
                                std::to_string(c.keptSectors) + " sectors"),
                      std::string::npos)
                << said;
        }
    }
}

}  // namespace
}  // namespace torvane::cli
