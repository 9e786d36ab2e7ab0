// Sector sources: the range test, the read loop and its failure codes, on image files and on
// in-memory devices that simulate short reads and unreadable areas.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "disk/sector_source.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::SectorPatternByte;
using testing::SyntheticImage;
using testing::TempDir;

// An image whose every sector carries its own pattern, written to a file of `bytes` bytes.
SyntheticImage PatternImage(uint64_t bytes) {
    SyntheticImage image(bytes);
    for (uint64_t lba = 0; lba < bytes / 512; ++lba)
        image.MarkSector(lba);
    return image;
}

bool SectorHasPattern(std::span<const uint8_t> data, uint64_t lba) {
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != SectorPatternByte(lba, i))
            return false;
    }
    return true;
}

TEST(SectorSource, ImageOfOneMillionBytesHas1953SectorsAndStopsAtTheLast) {
    TempDir dir;
    PatternImage(1'000'000).WriteTo(dir / "a.img");
    SectorSource source;
    ASSERT_EQ(OpenImageFile(dir / "a.img", &source), 0);
    EXPECT_EQ(source.sectorCount, 1953u);
    EXPECT_EQ(source.sectorSize, 512u);

    std::vector<uint8_t> buffer(1024, 0xEE);
    uint64_t read = 99;
    EXPECT_EQ(ReadSectors(1, source, buffer, 1952, 512, &read), 0);
    EXPECT_EQ(read, 1u);
    EXPECT_TRUE(SectorHasPattern(std::span(buffer).first(512), 1952));

    // One past the end: refused before any I/O, buffer and out value untouched.
    std::vector<uint8_t> untouched(1024, 0xEE);
    read = 99;
    EXPECT_EQ(ReadSectors(2, source, untouched, 1952, 512, &read), 87);
    EXPECT_EQ(read, 99u);
    EXPECT_EQ(untouched, std::vector<uint8_t>(1024, 0xEE));
    EXPECT_EQ(ReadSectors(1, source, untouched, 1953, 512, &read), 87);
    EXPECT_EQ(ReadSectors(1, source, untouched, UINT64_MAX, 512, &read), 87);
    EXPECT_EQ(read, 99u);
}

TEST(SectorSource, TrailingPartialSectorIsNeverReadable) {
    TempDir dir;
    SyntheticImage(512 * 3 + 100, 0x5A).WriteTo(dir / "b.img");
    SectorSource source;
    ASSERT_EQ(OpenImageFile(dir / "b.img", &source), 0);
    EXPECT_EQ(source.sectorCount, 3u);
    std::vector<uint8_t> buffer(512);
    uint64_t read = 0;
    EXPECT_EQ(ReadSectors(1, source, buffer, 3, 512, &read), 87);
}

TEST(SectorSource, ZeroSectorReadInsideTheRangeSucceedsWithNothingRead) {
    SectorSource source = PatternImage(4096).ToSource();
    uint64_t read = 7;
    std::vector<uint8_t> empty;
    EXPECT_EQ(ReadSectors(0, source, empty, 8, 512, &read), 0);  // exactly at the end is allowed
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(ReadSectors(0, source, empty, 9, 512, &read), 87);
}

TEST(SectorSource, ArgumentsThatCannotWorkAreRefused) {
    SectorSource source = PatternImage(4096).ToSource();
    std::vector<uint8_t> small(511);
    uint64_t read = 0;
    EXPECT_EQ(ReadSectors(1, source, small, 0, 512, &read), 87);  // buffer too small
    EXPECT_EQ(ReadSectors(1, source, small, 0, 0, &read), 87);    // sector size 0
    SectorSource closed;
    EXPECT_EQ(ReadSectors(1, closed, small, 0, 512, &read), err::kInvalidHandle);
}

TEST(SectorSource, ShortReadsStillDeliverTheWholeRequestInPiecesOfAtMost64KiB) {
    const SyntheticImage image = PatternImage(512 * 300);
    for (const size_t limit : {size_t{1}, size_t{511}, size_t{4096}, size_t{0}}) {
        auto device = image.ToDevice();
        device->SetMaxReadBytes(limit);
        SectorSource source;
        OpenMemorySource(std::move(device), image.size(), &source);
        std::vector<uint8_t> buffer(512 * 200);
        uint64_t read = 0;
        ASSERT_EQ(ReadSectors(200, source, buffer, 50, 512, &read), 0) << "limit " << limit;
        EXPECT_EQ(read, 200u);
        for (uint64_t i = 0; i < 200; ++i) {
            ASSERT_TRUE(SectorHasPattern(std::span(buffer).subspan(i * 512, 512), 50 + i));
        }
    }
}

// Counts the size of every read the loop issues.
class RecordingDevice final : public SectorDevice {
  public:
    explicit RecordingDevice(uint64_t size) : size_(size) {}
    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
        requests.push_back(buffer.size());
        *got = offset < size_ ? std::min<uint64_t>(buffer.size(), size_ - offset) : 0;
        return 0;
    }
    std::vector<size_t> requests;

  private:
    uint64_t size_;
};

TEST(SectorSource, ReadsAreSplitInto64KiBPiecesThatOnlyShrink) {
    auto device = std::make_unique<RecordingDevice>(1 << 20);
    RecordingDevice* recorder = device.get();
    SectorSource source;
    source.device = std::move(device);
    source.sectorCount = (1 << 20) / 512;
    std::vector<uint8_t> buffer(300 * 512);
    uint64_t read = 0;
    ASSERT_EQ(ReadSectors(300, source, buffer, 0, 512, &read), 0);
    EXPECT_EQ(recorder->requests, (std::vector<size_t>{65536, 65536, 22528}));
}

TEST(SectorSource, FailedReadsReport30WithTheWholeSectorsThatArrived) {
    const SyntheticImage image = PatternImage(512 * 64);
    auto device = image.ToDevice();
    device->SetMaxReadBytes(700);            // arrive in uneven pieces
    device->AddBadRange(512 * 10 + 100, 1);  // a byte in sector 10 cannot be read
    SectorSource source;
    OpenMemorySource(std::move(device), image.size(), &source);
    std::vector<uint8_t> buffer(512 * 20);
    uint64_t read = 0;
    EXPECT_EQ(ReadSectors(20, source, buffer, 0, 512, &read), 30);
    // Pieces of 700 bytes: 7 pieces (4900 bytes) arrive before the one touching byte 5220 fails.
    EXPECT_EQ(read, 4900u / 512);
}

TEST(SectorSource, LargerSectorSizeOnAnImageChecksThe512ByteCountAndEndsWith30) {
    TempDir dir;
    PatternImage(512 * 40).WriteTo(dir / "c.img");  // 20480 bytes: five 4096-byte sectors
    SectorSource source;
    ASSERT_EQ(OpenImageFile(dir / "c.img", &source), 0);
    ASSERT_EQ(source.sectorCount, 40u);
    std::vector<uint8_t> buffer(4096 * 4);
    uint64_t read = 0;
    EXPECT_EQ(ReadSectors(1, source, buffer, 2, 4096, &read), 0);
    EXPECT_EQ(read, 1u);
    EXPECT_TRUE(SectorHasPattern(std::span(buffer).first(512), 16));
    // Sector 36 of 4096 bytes passes the range test (36 + 4 <= 40), but the file ends long before.
    read = 99;
    EXPECT_EQ(ReadSectors(4, source, buffer, 36, 4096, &read), 30);
    EXPECT_EQ(read, 0u);
    // Sectors 4..6 of 4096 bytes: only sector 4 lies inside the file.
    EXPECT_EQ(ReadSectors(3, source, buffer, 4, 4096, &read), 30);
    EXPECT_EQ(read, 1u);
}

TEST(SectorSource, MissingImageReportsFileNotFound) {
    SectorSource source;
    EXPECT_EQ(OpenImageFile("/nonexistent/torvane/x.img", &source), err::kFileNotFound);
    EXPECT_EQ(GetLastError(), err::kFileNotFound);
    EXPECT_FALSE(source.IsOpen());
}

// A read-only image must open and scan: the source never asks for write access. Run as an
// unprivileged user so the file's permissions really apply (root ignores them).
TEST(SectorSource, ReadOnlyImageOpensAndReads) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const auto path = dir / "ro.img";
    PatternImage(512 * 8).WriteTo(path);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    auto openAndRead = [&]() -> int {
        SectorSource source;
        if (OpenImageFile(path, &source) != 0)
            return 1;
        std::vector<uint8_t> buffer(512);
        uint64_t read = 0;
        if (ReadSectors(1, source, buffer, 7, 512, &read) != 0 || read != 1)
            return 2;
        if (!SectorHasPattern(buffer, 7))
            return 3;
        // The same file really refuses writers, or the test proves nothing.
        FileHandle writer;
        return FileHandle::OpenReadWrite(path, &writer) == err::kAccessDenied ? 0 : 4;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(openAndRead(), 0);
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(9);
        ::_exit(openAndRead());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SectorSource, ReadFullyReadsTheWholeRequestFromTheFilePosition) {
    TempDir dir;
    PatternImage(512 * 300).WriteTo(dir / "d.img");
    FileHandle file;
    ASSERT_EQ(FileHandle::OpenReadOnly(dir / "d.img", &file), 0);
    ASSERT_EQ(file.Seek(512 * 10), 0);
    std::vector<uint8_t> buffer(512 * 290);
    size_t got = 1;
    EXPECT_EQ(ReadFully(0, file, buffer, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(ReadFully(buffer.size(), file, buffer, &got), 0);
    EXPECT_EQ(got, buffer.size());
    EXPECT_TRUE(SectorHasPattern(std::span(buffer).subspan(289 * 512, 512), 299));
    // Nothing is left: the next read ends with 30 and 0 bytes.
    EXPECT_EQ(ReadFully(512, file, buffer, &got), 30);
    EXPECT_EQ(got, 0u);

    ASSERT_EQ(file.Seek(512 * 298), 0);
    uint64_t sectors = 0;
    EXPECT_EQ(ReadFullySectors(4, 512, file, buffer, &sectors), 30);
    EXPECT_EQ(sectors, 2u);
}

}  // namespace
}  // namespace torvane
