// Real files of each format, placed on a disk as a carving scan meets them: each is named and
// typed as its row and measured to the length its row's rule gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sample_files.h"
#include "signature/carve_context.h"
#include "signature/signature.h"

namespace torvane {
namespace {

using testing::DiskWith;
using testing::kSampleSectorSize;
using testing::ReadSample;
using testing::SectorsFor;
using testing::SyntheticImage;

// An odd start sector, so a rule that mixes up sectors and bytes or the start and the disk's
// beginning shows.
constexpr uint64_t kStartLba = 777;
// Enough zeros after a file that a scan meeting none of its markers still reads whole chunks.
constexpr uint64_t kTrailingZeroSectors = 300;

// What the length rule gives for a sample.
enum class Expected {
    // The file's size: the file's own structure, header-size rules, and end markers that close
    // the file.
    kFileSize,
    // The type has neither a structure walk nor an end marker this file carries (plain scans,
    // and MPEG and RealMedia files without the optional markers their rules look for), so the
    // scan runs to the sector where the following file starts: the size rounded up to whole
    // sectors.
    kUpToNextFile,
    // The end of the last TrueType table; the file's padding to 4 bytes stays outside.
    kEndOfLastFontTable,
};

struct SampleCase {
    std::string_view file;
    int type;
    std::string_view nameExtension;
    Expected length;
};

const SampleCase kSamples[] = {
    // Pictures.
    {"jfif.jpg", 10, "jpg", Expected::kFileSize},
    {"exif.jpg", 10, "jpg", Expected::kFileSize},
    {"picture.png", 30, "png", Expected::kFileSize},
    {"picture.gif", 31, "gif", Expected::kFileSize},
    {"picture.bmp", 29, "bmp", Expected::kFileSize},
    {"picture.tif", 32, "tif", Expected::kFileSize},
    {"picture.psd", 28, "psd", Expected::kFileSize},
    {"icon.ico", 46, "ico", Expected::kFileSize},
    {"large.jpg", 10, "jpg", Expected::kFileSize},
    {"large.png", 30, "png", Expected::kFileSize},
    // Archives and packages.
    {"archive.zip", 35, "zip", Expected::kFileSize},
    {"document.docx", 1, "docx", Expected::kFileSize},
    {"workbook.xlsx", 4, "xlsx", Expected::kFileSize},
    {"slides.pptx", 6, "pptx", Expected::kFileSize},
    {"archive.7z", 34, "7z", Expected::kFileSize},
    {"archive.gz", 36, "gz", Expected::kFileSize},
    {"archive.cab", 33, "cab", Expected::kFileSize},
    // Compound files with the full signature are classified, not named "fla".
    {"document.doc", 0, "doc", Expected::kFileSize},
    {"workbook.xls", 3, "xls", Expected::kFileSize},
    {"slides.ppt", 5, "ppt", Expected::kFileSize},
    {"installer.msi", 2, "ole", Expected::kFileSize},
    {"document.pdf", 8, "pdf", Expected::kFileSize},
    {"database.db", 39, "db", Expected::kFileSize},
    {"font.ttf", 45, "ttf", Expected::kEndOfLastFontTable},
    // Audio.
    {"song.mid", 13, "mid", Expected::kFileSize},
    {"sound.wav", 21, "wav", Expected::kFileSize},
    {"song.mp3", 12, "mp3", Expected::kFileSize},
    {"sound.mp2", 11, "mp2", Expected::kFileSize},
    {"sound.mmf", 14, "mmf", Expected::kUpToNextFile},
    // Video.
    {"clip.mp4", 18, "mp4", Expected::kFileSize},
    {"clip.mov", 17, "mov", Expected::kFileSize},
    {"clip.3gp", 16, "3gp", Expected::kFileSize},
    {"clip.mkv", 19, "mkv", Expected::kFileSize},
    {"clip.avi", 22, "avi", Expected::kFileSize},
    {"clip.flv", 27, "flv", Expected::kFileSize},
    {"clip.mpeg", 15, "mpeg", Expected::kFileSize},
    {"clip.ts", 20, "ts", Expected::kFileSize},
    {"clip.swf", 26, "swf", Expected::kFileSize},
    {"clip.wmv", 24, "wmv", Expected::kFileSize},
    {"clip.mxf", 48, "mxf", Expected::kUpToNextFile},
    {"clip.rm", 23, "rmvb", Expected::kUpToNextFile},
};

void PrintTo(const SampleCase& c, std::ostream* out) {
    *out << c.file;
}

bool IsInRange(uint64_t value, uint64_t low, uint64_t high) {
    return value >= low && value <= high;
}

struct Measured {
    ErrorCode result = -1;
    std::string name;
    int type = -1;
    uint64_t length = 0;
};

class CarveSampleTest : public ::testing::TestWithParam<SampleCase> {
  protected:
    // The context of the carving engine measuring the sample.
    CarveContext context_;

    Measured Measure(SyntheticImage& disk) {
        SectorSource source = disk.ToSource();
        Measured out;
        out.result = IdentifyAndMeasure(
            context_, static_cast<int>(kSampleSectorSize), source, disk.Sector(kStartLba),
            kStartLba, 0, disk.size() / kSampleSectorSize, 0, 0, &out.name, &out.type, &out.length);
        return out;
    }

    // The file that follows the sample on the disk: another picture, whose header ends a scan.
    static std::vector<uint8_t> Follower(std::string_view sample) {
        return ReadSample(sample == "picture.png" ? "picture.gif" : "picture.png");
    }

    static uint64_t ExpectedLength(const SampleCase& c, const std::vector<uint8_t>& bytes) {
        switch (c.length) {
            case Expected::kFileSize: return bytes.size();
            case Expected::kUpToNextFile: return SectorsFor(bytes.size()) * kSampleSectorSize;
            case Expected::kEndOfLastFontTable: break;
        }
        return 0;
    }

    static void ExpectLength(const SampleCase& c, const std::vector<uint8_t>& bytes,
                             uint64_t length) {
        if (c.length == Expected::kEndOfLastFontTable) {
            EXPECT_TRUE(IsInRange(length, bytes.size() - 3, bytes.size()))
                << length << " for a file of " << bytes.size() << " bytes";
        } else {
            EXPECT_EQ(length, ExpectedLength(c, bytes));
        }
    }
};

TEST_P(CarveSampleTest, NamedTypedAndMeasuredBeforeTheNextFile) {
    const SampleCase& c = GetParam();
    const auto bytes = ReadSample(c.file);
    SyntheticImage disk = DiskWith(bytes, kStartLba, Follower(c.file), kTrailingZeroSectors);
    const Measured m = Measure(disk);
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.name, std::to_string(kStartLba) + "." + std::string(c.nameExtension));
    ExpectLength(c, bytes, m.length);
}

// Rules that find the end in the file itself give the same length when only zeros follow (a
// plain scan would run on over zeros, so those samples are left out).
class CarveSampleAloneTest : public CarveSampleTest {};

TEST_P(CarveSampleAloneTest, MeasuredBeforeZeros) {
    const SampleCase& c = GetParam();
    const auto bytes = ReadSample(c.file);
    SyntheticImage disk = DiskWith(bytes, kStartLba, {}, kTrailingZeroSectors);
    const Measured m = Measure(disk);
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(m.type, c.type);
    ExpectLength(c, bytes, m.length);
}

// The first sector ends the scan of a file before it, and passes the content check that the
// file-system engines make for a found file with this extension.
TEST_P(CarveSampleTest, FirstSectorIsABoundaryAndMatchesItsExtension) {
    const SampleCase& c = GetParam();
    SyntheticImage disk = DiskWith(ReadSample(c.file), kStartLba, {}, kTrailingZeroSectors);
    SectorSource source = disk.ToSource();

    // As during the length scan of some other file that reached this sector.
    context_.source = &source;
    context_.sectorSize = static_cast<int>(kSampleSectorSize);
    context_.startLba = kStartLba - 10;
    context_.currentLba = kStartLba;
    context_.tsMode = false;
    EXPECT_TRUE(IsBoundarySector(context_, disk.Sector(kStartLba)));

    EXPECT_TRUE(ContentMatchesExtension(disk.Sector(kStartLba), c.nameExtension, source,
                                        static_cast<int>(kSampleSectorSize), kStartLba));
}

std::string CaseName(const ::testing::TestParamInfo<SampleCase>& info) {
    std::string name(info.param.file);
    std::replace_if(
        name.begin(), name.end(),
        [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
}

std::vector<SampleCase> SamplesEndingInThemselves() {
    std::vector<SampleCase> cases;
    std::copy_if(std::begin(kSamples), std::end(kSamples), std::back_inserter(cases),
                 [](const SampleCase& c) { return c.length != Expected::kUpToNextFile; });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Samples, CarveSampleTest, ::testing::ValuesIn(kSamples), CaseName);
INSTANTIATE_TEST_SUITE_P(Samples, CarveSampleAloneTest,
                         ::testing::ValuesIn(SamplesEndingInThemselves()), CaseName);

}  // namespace
}  // namespace torvane
