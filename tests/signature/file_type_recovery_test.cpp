// The carving engine: files found at single sectors of a sweep are recorded in a "File_Type_"
// scan log, listed as one flat folder, copied out and extracted for preview.
#include "signature/file_type_recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "results/scan_log_registry.h"
#include "samples/sample_files.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadSample;
using testing::SectorsFor;
using testing::SyntheticImage;
using testing::TempDir;

// Drives the carving engine over small synthetic disks and image files. CarveAt gets one sector
// plus a source for reading on, records what it finds in the scan log, and reports through skip_
// and found_ how far the sweep may jump and how many files there are. ListChildren returns the
// records, and Recover and ExtractForPreview copy their bytes from the source the engine itself
// was opened on. An engine therefore has to be opened before it can carve, and both sources must
// show the same disk.
constexpr uint16_t kLetter = 1001;
constexpr uint32_t kSector = 512;

// A path that cannot be opened yields an empty vector, not an error.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The range must lie inside the bytes; nothing is clamped.
std::vector<uint8_t> Slice(std::span<const uint8_t> bytes, uint64_t offset, uint64_t length) {
    const auto begin = bytes.begin() + static_cast<ptrdiff_t>(offset);
    return std::vector<uint8_t>(begin, begin + static_cast<ptrdiff_t>(length));
}

// A JFIF picture of exactly `size` bytes: the APP0 header, comment segments of filler and the
// end-of-image marker.
std::vector<uint8_t> JfifOfSize(size_t size) {
    // These 20 bytes are the 2-byte start marker, the 2-byte APP0 marker and a segment of 0x10 =
    // 16 bytes that counts its own length field.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    // Takes off the 20 header bytes and the 2-byte end marker. The size must be 22 or at least 26,
    // because a comment segment needs 4 bytes for its marker and length.
    size_t left = size - jpeg.size() - 2;
    while (left > 0) {
        // The largest segment: a 2-byte marker plus the 65535 bytes a 16-bit length can express.
        size_t segment = std::min<size_t>(left, 65537);
        // A rest of 1 to 3 bytes could not hold another segment, so this one gives up 4 bytes.
        // With 65539 left, a full segment would leave 2; cut to 65533 it leaves 6.
        if (left - segment > 0 && left - segment < 4)
            segment -= 4;
        // The length field counts itself but not the marker, so a segment of 65537 bytes stores
        // 65535.
        const size_t length = segment - 2;
        jpeg.insert(jpeg.end(), {0xFF, 0xFE, static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length & 0xFF)});
        // The filler contains no 0xFF, so no marker can appear inside a segment.
        jpeg.insert(jpeg.end(), segment - 4, 0x55);
        left -= segment;
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// A disk of 512-byte sectors with `file` at `lba` and zeros around it.
SyntheticImage DiskWithFileAt(std::span<const uint8_t> file, uint64_t lba,
                              uint64_t trailingSectors = 16) {
    SyntheticImage disk((lba + SectorsFor(file.size()) + trailingSectors) * kSector);
    disk.Put(lba * kSector, file);
    return disk;
}

// The scale the deep engine hands the engines it drives.
constexpr int kDeepScale = 90;

struct RecoverCall {
    int progress;
    int scale;
    ErrorCode code;
};

// Passed to the callbacks as their user pointer, so it has to live as long as the engine may still
// call them.
struct Recorded {
    std::vector<RecoverCall> calls;
    int stopAt = 0;            // 1-based call that returns RESULT_CANCELLED; 0 = never
    bool stopOnError = false;  // every report of an error returns RESULT_CANCELLED
};

int RecordRecover(void* user, int progress, int scale, ErrorCode code, const char*) {
    auto* r = static_cast<Recorded*>(user);
    r->calls.push_back({progress, scale, code});
    const bool stop = static_cast<int>(r->calls.size()) == r->stopAt || (r->stopOnError && code);
    return stop ? RESULT_CANCELLED : err::kSuccess;
}

// Adapts the percent-only callbacks of search and preview to the same recorder, with a scale of
// 100.
int RecordPercent(void* user, int percent, ErrorCode code) {
    return RecordRecover(user, percent, 100, code, nullptr);
}

int CancelProgress(void*, int, int, int, uint64_t, uint64_t, uint64_t, int) {
    return RESULT_CANCELLED;
}

class FileTypeRecoveryTest : public ::testing::Test {
  protected:
    FileTypeRecoveryTest() : registry_(temp_ / "ScanLog") {
        EXPECT_EQ(registry_.StartNewLogFolder(), 0);
    }

    // Carves the sector at `lba` of `disk`, read through `source`.
    ErrorCode Carve(CFileTypeRecovery& engine, SectorSource& source, SyntheticImage& disk,
                    uint64_t lba) {
        return engine.CarveAt(static_cast<int>(kSector), disk.Sector(lba), lba, lba,
                              disk.size() / kSector, 0, source, &skip_, &found_);
    }

    // A null folder at depth 0 stands for the root, the one place where carved files are listed.
    std::vector<FoundFile> List(CFileTypeRecovery& engine) {
        std::vector<FoundFile> files;
        EXPECT_EQ(engine.ListChildren(nullptr, 0, &files), 0);
        return files;
    }

    TempDir temp_;
    ScanLogRegistry registry_;
    uint64_t skip_ = 1;
    // CarveAt adds to this count instead of setting it, so it carries over from one call to the
    // next.
    uint64_t found_ = 0;
};

TEST_F(FileTypeRecoveryTest, JpegFarIntoADiskIsRecordedAndSkippedWhole) {
    // A sparse image file: the sweep never reads the sectors before the picture.
    constexpr uint64_t kLba = 409600;
    const std::vector<uint8_t> jpeg = JfifOfSize(1'000'000);
    const fs::path image = temp_ / "disk.img";
    {
        std::ofstream out(image, std::ios::binary);
        // Seeking past the end before writing leaves a hole, so the 200 MiB in front of the
        // picture need not be written.
        out.seekp(static_cast<std::streamoff>(kLba * kSector));
        out.write(reinterpret_cast<const char*>(jpeg.data()),
                  static_cast<std::streamsize>(jpeg.size()));
        // Another picture's header ends the scan at the next sector.
        out.seekp(static_cast<std::streamoff>((kLba + SectorsFor(jpeg.size())) * kSector));
        out.write(reinterpret_cast<const char*>(jpeg.data()), kSector);
        // One byte at the very end sets the image size: 409600 + 1954 + 8 = 411562 sectors.
        out.seekp(static_cast<std::streamoff>((kLba + SectorsFor(jpeg.size()) + 8) * kSector - 1));
        out.put('\0');
    }
    SectorSource source;
    ASSERT_EQ(OpenImageFile(image, &source), 0);
    CFileTypeRecovery engine(registry_);
    ASSERT_EQ(engine.OpenImage(image, kLetter), 0);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(engine.LogName().rfind("File_Type_0_", 0), 0u) << engine.LogName();

    // The engine gets just the first sector of the picture and has to read the rest through the
    // source.
    std::vector<uint8_t> first(jpeg.begin(), jpeg.begin() + kSector);
    ASSERT_EQ(
        engine.CarveAt(kSector, first, kLba, 0, source.sectorCount, 0, source, &skip_, &found_), 0);
    // 1,000,000 / 512 = 1953.125, rounded up to whole sectors.
    EXPECT_EQ(skip_, 1954u);
    EXPECT_EQ(found_, 1u);

    const std::vector<FoundFile> files = List(engine);
    ASSERT_EQ(files.size(), 1u);
    const FoundFile& f = files[0];
    EXPECT_EQ(f.Name(), "409600.jpg");
    // The exact length up to the end marker, not the 1954 * 512 = 1,000,448 bytes of the sectors
    // it occupies.
    EXPECT_EQ(f.size, 1'000'000u);
    EXPECT_EQ(f.entrySector, kLba);
    EXPECT_EQ(f.driveLetter, kLetter);
    EXPECT_EQ(f.engineKind, engine_kind::kSignature);
    EXPECT_EQ(f.contentOk, 1u);
    // Carved files have no clusters; the field holds a placeholder.
    EXPECT_EQ(f.clusterSize, 0xFFFF'FFFFu);
    EXPECT_EQ(f.recordNumber, 1u);
    EXPECT_EQ(f.isFolder, 0u);
    EXPECT_EQ(f.locator, 0u);
    EXPECT_EQ(f.dataStart, 0u);
    EXPECT_EQ(f.partitionStart, 0u);
    EXPECT_EQ(f.writeTime, 0u);

    // The engine's own source is the image: the picture comes back whole.
    const fs::path target = temp_ / "out" / "409600.jpg";
    ASSERT_EQ(engine.Recover(&f, target, 0), 0);
    EXPECT_EQ(ReadAll(target), jpeg);
}

struct SampleSkip {
    const char* file;
    const char* name;
};

// Their own structure gives these files' ends, header-size types included: nothing inside
// them is examined again.
TEST_F(FileTypeRecoveryTest, RealFilesSkipTheirWholeLength) {
    const SampleSkip cases[] = {
        {"sound.wav", "777.wav"},
        {"clip.avi", "777.avi"},
        {"song.mp3", "777.mp3"},
    };
    for (const SampleSkip& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = ReadSample(c.file);
        SyntheticImage disk = DiskWithFileAt(bytes, 777);
        SectorSource source = disk.ToSource();
        // Logs of one minute share a name: each case gets a log folder of its own.
        ASSERT_EQ(registry_.StartNewLogFolder(), 0);
        CFileTypeRecovery engine(registry_);
        ASSERT_EQ(engine.OpenSource(disk.ToSource(), 0, disk.size() / kSector, kLetter), 0);
        skip_ = 1;
        found_ = 5;
        ASSERT_EQ(Carve(engine, source, disk, 777), 0);
        EXPECT_EQ(found_, 6u);
        const std::vector<FoundFile> files = List(engine);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].Name(), c.name);
        EXPECT_EQ(skip_, SectorsFor(files[0].size));
        const fs::path target = temp_ / c.name;
        ASSERT_EQ(engine.Recover(&files[0], target, 0), 0);
        EXPECT_EQ(ReadAll(target), Slice(disk.bytes(), 777 * kSector, files[0].size));
    }
}

TEST_F(FileTypeRecoveryTest, MissOrCancelRecordsNothing) {
    const std::vector<uint8_t> jpeg = JfifOfSize(300'000);
    SyntheticImage disk = DiskWithFileAt(jpeg, 10);
    SectorSource source = disk.ToSource();
    CFileTypeRecovery engine(registry_);
    ASSERT_EQ(engine.OpenSource(disk.ToSource(), 0, disk.size() / kSector, kLetter), 0);

    EXPECT_EQ(Carve(engine, source, disk, 0), err::kInvalidParameter);
    // The scan of the picture asks the progress callback after its first chunk.
    ASSERT_EQ(engine.SetCallbacks(CancelProgress, nullptr, nullptr, 100), 0);
    EXPECT_EQ(Carve(engine, source, disk, 10), RESULT_CANCELLED);
    EXPECT_EQ(skip_, 1u);
    EXPECT_EQ(found_, 0u);
    EXPECT_TRUE(List(engine).empty());
    EXPECT_EQ(engine.GetItemCount(), 0u);

    uint64_t* none = nullptr;
    EXPECT_EQ(engine.CarveAt(kSector, disk.Sector(10), 10, 0, 1, 0, source, none, &found_),
              err::kInvalidParameter);
    EXPECT_EQ(engine.CarveAt(0, disk.Sector(10), 10, 0, 1, 0, source, &skip_, &found_),
              err::kInvalidParameter);
    EXPECT_EQ(
        engine.CarveAt(kSector, disk.Sector(10).first(100), 10, 0, 1, 0, source, &skip_, &found_),
        err::kInvalidParameter);
    CFileTypeRecovery unopened(registry_);
    EXPECT_EQ(Carve(unopened, source, disk, 10), err::kInvalidHandle);
    EXPECT_EQ(unopened.SetFindCallback(RecordPercent, nullptr), err::kInvalidParameter);
    EXPECT_EQ(found_, 0u);
}

TEST_F(FileTypeRecoveryTest, OnlyTheRootListsAndCountsTheCarvedFiles) {
    const std::vector<uint8_t> wav = ReadSample("sound.wav");
    const std::vector<uint8_t> mp3 = ReadSample("song.mp3");
    // Four zero sectors separate the two files.
    const uint64_t mp3Lba = 8 + SectorsFor(wav.size()) + 4;
    // The disk is sized for the later file, so the earlier one fits in front of it.
    SyntheticImage disk = DiskWithFileAt(mp3, mp3Lba);
    disk.Put(8 * kSector, wav);
    SectorSource source = disk.ToSource();
    CFileTypeRecovery engine(registry_);
    ASSERT_EQ(engine.OpenSource(disk.ToSource(), 0, disk.size() / kSector, kLetter), 0);
    ASSERT_EQ(Carve(engine, source, disk, 8), 0);
    ASSERT_EQ(Carve(engine, source, disk, mp3Lba), 0);

    const std::vector<FoundFile> files = List(engine);
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> names;
    for (const FoundFile& f : files)
        names.emplace_back(f.Name());
    // Sorted because the order of the list is not part of the test. The sort compares text, so
    // "8.wav" comes last only while the MP3's sector number begins with a digit below 8; keep this
    // in mind when changing a sample.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{std::to_string(mp3Lba) + ".mp3", "8.wav"}));
    EXPECT_EQ(engine.GetItemCount(), 2u);
    int count = -1;
    EXPECT_EQ(engine.CountFiles(nullptr, 0, &count), 0);
    EXPECT_EQ(count, 2);

    struct Query {
        const FoundFile* folder;
        int depth;
    };
    // A carved file given as the folder, or any depth other than 0, must come back empty, because
    // the files lie in one flat level.
    for (const Query& q : {Query{&files[0], 0}, Query{nullptr, 1}, Query{&files[1], 2}}) {
        // Holds one element beforehand, so the test shows that the call empties the list. The
        // count of -1 serves the same purpose.
        std::vector<FoundFile> out(1);
        EXPECT_EQ(engine.ListChildren(q.folder, q.depth, &out), 0);
        EXPECT_TRUE(out.empty());
        count = -1;
        EXPECT_EQ(engine.CountFiles(q.folder, q.depth, &count), 0);
        EXPECT_EQ(count, 0);
    }
    // A carved file has no folder path: the call succeeds and leaves the string as it was.
    std::string path = "unchanged";
    EXPECT_EQ(engine.GetFolderPath(&files[0], &path), 0);
    EXPECT_EQ(path, "unchanged");

    Recorded searched;
    EXPECT_EQ(engine.SetFindCallback(RecordPercent, &searched), 0);
    std::vector<FoundFile> wavs;
    EXPECT_EQ(engine.FindByType("*.wav", &wavs), 0);
    ASSERT_EQ(wavs.size(), 1u);
    EXPECT_EQ(wavs[0].Name(), "8.wav");
    ASSERT_FALSE(searched.calls.empty());
    EXPECT_EQ(searched.calls.back().progress, 100);
}

TEST_F(FileTypeRecoveryTest, ReopenedLogListsTheSameRecords) {
    const std::vector<uint8_t> wav = ReadSample("sound.wav");
    SyntheticImage disk = DiskWithFileAt(wav, 40);
    const fs::path image = temp_ / "disk.img";
    disk.WriteTo(image);
    SectorSource source = disk.ToSource();
    std::string logName;
    std::vector<FoundFile> before;
    {
        // The block ends the first engine before the log is opened again, so the second has only
        // the log and the image to go on.
        CFileTypeRecovery engine(registry_);
        ASSERT_EQ(engine.OpenImage(image, kLetter), 0);
        ASSERT_EQ(Carve(engine, source, disk, 40), 0);
        before = List(engine);
        logName = engine.LogName();
    }
    CFileTypeRecovery reopened(registry_);
    // The log is reopened with a sector size supplied by the caller, and 0 is refused.
    EXPECT_EQ(reopened.OpenImageLog(0, image, logName, kLetter), err::kInvalidParameter);
    EXPECT_EQ(reopened.OpenImageLog(kSector, temp_ / "missing.img", logName, kLetter),
              err::kFileNotFound);
    ASSERT_EQ(reopened.OpenImageLog(kSector, image, logName, kLetter), 0);
    const std::vector<FoundFile> after = List(reopened);
    ASSERT_EQ(after.size(), before.size());
    // Comparing the encoded form covers the record's fields in one step.
    EXPECT_EQ(EncodeFoundFile(after[0]), EncodeFoundFile(before[0]));
    const fs::path target = temp_ / "again.wav";
    ASSERT_EQ(reopened.Recover(&after[0], target, 0), 0);
    EXPECT_EQ(ReadAll(target), wav);
}

// A carved record as CarveAt makes it.
FoundFile CarvedRecord(std::string_view name, uint64_t lba, uint64_t size) {
    FoundFile f;
    f.engineKind = engine_kind::kSignature;
    f.clusterSize = kPlaceholderClusterSize;
    f.entrySector = lba;
    f.size = size;
    f.SetName(name);
    return f;
}

TEST_F(FileTypeRecoveryTest, RecoverWritesExactlyTheFileSize) {
    SyntheticImage disk(64 * kSector);
    for (uint64_t lba = 0; lba < 64; ++lba)
        disk.MarkSector(lba);
    CFileTypeRecovery engine(registry_);
    ASSERT_EQ(engine.OpenSource(disk.ToSource(), 0, 64, kLetter), 0);
    Recorded recorded;
    ASSERT_EQ(engine.SetCallbacks(nullptr, RecordRecover, &recorded, kDeepScale), 0);

    const FoundFile file = CarvedRecord("3.dat", 3, 1000);
    const fs::path target = temp_ / "deep" / "folder" / "3.dat";
    {
        // An older, longer file at the target keeps no stale tail.
        fs::create_directories(target.parent_path());
        std::ofstream(target) << std::string(5000, 'x');
    }
    ASSERT_EQ(engine.Recover(&file, target, 0), 0);
    EXPECT_EQ(ReadAll(target), Slice(disk.bytes(), 3 * kSector, 1000));
    ASSERT_FALSE(recorded.calls.empty());
    EXPECT_EQ(recorded.calls.back().progress, 100);
    EXPECT_EQ(recorded.calls.back().code, 0);
    // Whatever scale the engine was given, progress x scale / 100 reaches 100 at the end.
    for (const RecoverCall& call : recorded.calls)
        EXPECT_EQ(call.scale, 100);

    // An empty file: an empty target and no callback.
    recorded.calls.clear();
    const FoundFile empty = CarvedRecord("4.dat", 4, 0);
    ASSERT_EQ(engine.Recover(&empty, temp_ / "4.dat", 0), 0);
    EXPECT_TRUE(fs::exists(temp_ / "4.dat"));
    EXPECT_EQ(fs::file_size(temp_ / "4.dat"), 0u);
    EXPECT_TRUE(recorded.calls.empty());
}

TEST_F(FileTypeRecoveryTest, FailedRecoveriesEndWithTheirErrorInTheLastCallback) {
    SyntheticImage disk(256 * kSector);
    for (uint64_t lba = 0; lba < 256; ++lba)
        disk.MarkSector(lba);
    auto device = disk.ToDevice();
    // Sector 200 cannot be read.
    device->AddBadRange(200 * kSector, kSector);
    SectorSource source;
    OpenMemorySource(std::move(device), disk.size(), &source);
    CFileTypeRecovery engine(registry_);
    ASSERT_EQ(engine.OpenSource(std::move(source), 0, 256, kLetter), 0);
    std::ofstream(temp_ / "blocker") << "a file where a folder should be";

    struct Case {
        const char* what;
        FoundFile file;
        fs::path target;
        ErrorCode result;
        uint64_t bytesKept;  // of the file, in the target
    };
    const Case cases[] = {
        // 300 KiB from sector 50: the second chunk, holding sector 200, fails.
        {"bad sector", CarvedRecord("50.dat", 50, 300 * 1024), temp_ / "bad.dat", err::kReadFault,
         65536},
        // Measured past the end of the source: what lies inside is kept, the copy is short.
        {"past the end", CarvedRecord("250.dat", 250, 10 * kSector), temp_ / "end.dat",
         err::kHandleEof, 6 * kSector},
        {"starts past the end", CarvedRecord("900.dat", 900, kSector), temp_ / "none.dat",
         err::kHandleEof, 0},
        {"disk full", CarvedRecord("1.dat", 1, 4 * kSector), "/dev/full", err::kDiskFull, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer to the report of the error does not replace the error.
        Recorded recorded;
        recorded.stopOnError = true;
        ASSERT_EQ(engine.SetCallbacks(nullptr, RecordRecover, &recorded, kDeepScale), 0);
        EXPECT_EQ(engine.Recover(&c.file, c.target, 0), c.result);
        ASSERT_FALSE(recorded.calls.empty());
        EXPECT_EQ(recorded.calls.back().progress, 100);
        EXPECT_EQ(recorded.calls.back().scale, 100);
        EXPECT_EQ(recorded.calls.back().code, c.result);
        if (c.target != "/dev/full") {
            EXPECT_EQ(ReadAll(c.target),
                      Slice(disk.bytes(), c.file.entrySector * kSector, c.bytesKept));
        }
    }

    Recorded recorded;
    ASSERT_EQ(engine.SetCallbacks(nullptr, RecordRecover, &recorded, kDeepScale), 0);
    EXPECT_EQ(engine.Recover(nullptr, temp_ / "null.dat", 0), err::kInvalidParameter);
    ASSERT_EQ(recorded.calls.size(), 1u);
    EXPECT_EQ(recorded.calls[0].progress, 100);
    EXPECT_EQ(recorded.calls[0].scale, 100);
    EXPECT_EQ(recorded.calls[0].code, err::kInvalidParameter);

    // A folder that cannot be made is returned at once.
    recorded.calls.clear();
    const FoundFile file = CarvedRecord("1.dat", 1, kSector);
    EXPECT_NE(engine.Recover(&file, temp_ / "blocker" / "1.dat", 0), 0);
    EXPECT_TRUE(recorded.calls.empty());

    // A callback that stops the copy: its value, and no further call.
    Recorded stopping;
    stopping.stopAt = 1;
    ASSERT_EQ(engine.SetCallbacks(nullptr, RecordRecover, &stopping, 100), 0);
    const FoundFile large = CarvedRecord("0.dat", 0, 150 * kSector);
    EXPECT_EQ(engine.Recover(&large, temp_ / "stopped.dat", 0), RESULT_CANCELLED);
    EXPECT_EQ(stopping.calls.size(), 1u);
}

TEST_F(FileTypeRecoveryTest, PreviewGoesToTheDataFolderOrTheBuffer) {
    const std::vector<uint8_t> mp3 = ReadSample("song.mp3");
    const std::vector<uint8_t> pdf = ReadSample("document.pdf");
    const uint64_t pdfLba = 2048 + SectorsFor(mp3.size()) + 2;
    SyntheticImage disk = DiskWithFileAt(pdf, pdfLba);
    disk.Put(2048 * kSector, mp3);
    SectorSource source = disk.ToSource();
    CFileTypeRecovery engine(registry_);
    ASSERT_EQ(engine.OpenSource(disk.ToSource(), 0, disk.size() / kSector, kLetter), 0);
    ASSERT_EQ(Carve(engine, source, disk, 2048), 0);
    const std::vector<FoundFile> carved = List(engine);
    ASSERT_EQ(carved.size(), 1u);
    ASSERT_EQ(carved[0].Name(), "2048.mp3");

    struct Case {
        FoundFile item;
        const char* fileName;  // "" for the buffer
        std::vector<uint8_t> expected;
    };
    constexpr size_t kCapacity = 1500;
    const Case cases[] = {
        {carved[0], ".tmp.avi", Slice(disk.bytes(), 2048 * kSector, carved[0].size)},
        {CarvedRecord("2048.pdf", pdfLba, pdf.size()), ".2048.pdf", pdf},
        {CarvedRecord("2048.txt", 2048, 4000), "", Slice(mp3, 0, kCapacity)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.Name());
        std::vector<uint8_t> buffer(4096, 0xEE);
        size_t byteCount = kCapacity;
        std::string path;
        Recorded recorded;
        ASSERT_EQ(
            engine.ExtractForPreview(&c.item, &path, buffer, &byteCount, RecordPercent, &recorded),
            0);
        ASSERT_FALSE(recorded.calls.empty());
        EXPECT_EQ(recorded.calls.back().progress, 100);
        if (*c.fileName == '\0') {
            EXPECT_EQ(byteCount, kCapacity);
            EXPECT_EQ(Slice(buffer, 0, byteCount), c.expected);
            EXPECT_EQ(buffer[kCapacity], 0xEE);
            continue;
        }
        EXPECT_EQ(byteCount, 0u);
        EXPECT_EQ(path, (registry_.root() / c.fileName).string());
        EXPECT_EQ(ReadAll(path), c.expected);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);  // private to the user, like the scan logs
    }
}

TEST_F(FileTypeRecoveryTest, FailedOrCancelledPreviewLeavesNoFile) {
    const std::vector<uint8_t> mp3 = ReadSample("song.mp3");
    SyntheticImage disk = DiskWithFileAt(mp3, 2048, 300);
    auto device = disk.ToDevice();
    device->AddBadRange((2048 + 130) * kSector, kSector);
    SectorSource source;
    OpenMemorySource(std::move(device), disk.size(), &source);
    CFileTypeRecovery engine(registry_);
    ASSERT_EQ(engine.OpenSource(std::move(source), 0, disk.size() / kSector, kLetter), 0);
    const uint64_t lastLba = disk.size() / kSector - 1;

    struct Case {
        const char* what;
        FoundFile item;
        int stopAt;
        ErrorCode result;
    };
    const Case cases[] = {
        {"cancelled", CarvedRecord("2048.mp3", 2048, mp3.size()), 1, RESULT_CANCELLED},
        {"bad sector", CarvedRecord("2048.pdf", 2048, 200 * kSector), 0, err::kReadFault},
        {"past the end", CarvedRecord("2049.jpg", lastLba, 10 * kSector), 0, err::kHandleEof},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> buffer(64);
        size_t byteCount = buffer.size();
        std::string path = "old";
        Recorded recorded;
        recorded.stopAt = c.stopAt;
        EXPECT_EQ(
            engine.ExtractForPreview(&c.item, &path, buffer, &byteCount, RecordPercent, &recorded),
            c.result);
        EXPECT_EQ(path, "");
        EXPECT_EQ(byteCount, 0u);
        EXPECT_FALSE(fs::exists(registry_.root() / ".tmp.avi"));
        EXPECT_FALSE(fs::exists(registry_.root() / ".tmp.jpg"));
        EXPECT_FALSE(fs::exists(registry_.root() / ".2048.pdf"));
        if (c.result > 0) {
            EXPECT_EQ(recorded.calls.back().progress, 100);
            EXPECT_EQ(recorded.calls.back().code, c.result);
        }
    }
    Recorded recorded;
    size_t byteCount = 0;
    std::string path;
    EXPECT_EQ(engine.ExtractForPreview(nullptr, &path, {}, &byteCount, RecordPercent, &recorded),
              err::kInvalidParameter);
    ASSERT_EQ(recorded.calls.size(), 1u);
    EXPECT_EQ(recorded.calls[0].code, err::kInvalidParameter);
}

TEST(CarveSkipSectorsTest, HeaderLengthTypesSkipOneSectorOthersTheirSectors) {
    struct Case {
        int type;
        uint64_t length;
        int sectorSize;
        uint64_t skip;
        bool exactEnd = false;
    };
    const Case cases[] = {
        {10, 1'000'000, 512, 1954}, {10, 512, 512, 1},
        {10, 513, 4096, 1},         {12, 8193, 4096, 3},
        {21, 1 << 30, 512, 1},      {21, 1 << 30, 512, 1 << 21, true},
        {0, 1 << 20, 512, 1},       {0, 1 << 20, 512, 2048, true},
        {46, 99999, 512, 1},        {30, 0, 512, 1},
        {30, 0, 512, 1, true},      {30, UINT64_MAX, 512, (UINT64_MAX >> 9) + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarveSkipSectors(c.type, c.length, c.sectorSize, c.exactEnd), c.skip)
            << c.type << " " << c.length << " " << c.sectorSize << " " << c.exactEnd;
}

}  // namespace
}  // namespace torvane
