// Content checks of found files against an extension that is not their own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sample_files.h"
#include "signature/signature.h"

namespace torvane {
namespace {

using testing::DiskWith;
using testing::kSampleSectorSize;
using testing::ReadSample;
using testing::SyntheticImage;

struct MismatchCase {
    std::string_view file;
    std::string_view extension;
    bool matches;
};

TEST(ContentCheckSampleTest, OtherFormatsOfTheSameFamilyDoNotMatch) {
    const MismatchCase cases[] = {
        // Compound files: the classification tells the applications apart.
        {"workbook.xls", "doc", false},
        {"document.doc", "xls", false},
        {"slides.ppt", "doc", false},
        {"document.doc", "ppt", false},
        // Office Open XML: the part names tell the applications apart.
        {"workbook.xlsx", "docx", false},
        {"document.docx", "pptx", false},
        {"slides.pptx", "xlsx", false},
        // The mso07 row never matches.
        {"document.docx", "mso07", false},
        {"picture.png", "jpg", false},
        {"clip.mov", "mp4", false},
        {"clip.mp4", "3gp", false},
        {"sound.wav", "avi", false},
        // Extensions without a row cannot be checked and pass.
        {"picture.png", "txt", true},
    };
    constexpr uint64_t kLba = 64;
    for (const auto& c : cases) {
        SyntheticImage disk = DiskWith(ReadSample(c.file), kLba, {}, 64);
        SectorSource source = disk.ToSource();
        EXPECT_EQ(ContentMatchesExtension(disk.Sector(kLba), c.extension, source,
                                          static_cast<int>(kSampleSectorSize), kLba),
                  c.matches)
            << c.file << " as " << c.extension;
    }
}

}  // namespace
}  // namespace torvane
