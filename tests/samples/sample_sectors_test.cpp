// No sector of a real file is taken for file-system metadata, so carving does not cut files at
// their own data and the FAT sweep does not parse file data as directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "disk/fat_directory_sector.h"
#include "sample_files.h"
#include "signature/signature.h"

namespace torvane {
namespace {

using testing::kSampleSectorSize;
using testing::ReadSample;

constexpr std::string_view kAllSamples[] = {
    "jfif.jpg",      "exif.jpg",    "picture.png",  "picture.gif", "picture.bmp",   "picture.tif",
    "picture.psd",   "icon.ico",    "large.jpg",    "large.png",   "archive.zip",   "document.docx",
    "workbook.xlsx", "slides.pptx", "archive.7z",   "archive.gz",  "archive.cab",   "document.doc",
    "workbook.xls",  "slides.ppt",  "document.pdf", "database.db", "installer.msi", "font.ttf",
    "song.mid",      "sound.wav",   "song.mp3",     "sound.mp2",   "sound.mmf",     "clip.mp4",
    "clip.mov",      "clip.3gp",    "clip.mkv",     "clip.avi",    "clip.flv",      "clip.mpeg",
    "clip.ts",       "clip.swf",    "clip.wmv",     "clip.mxf",    "clip.rm",
};

TEST(SampleSectorTest, NoSectorOfARealFileIsFileSystemMetadata) {
    for (std::string_view file : kAllSamples) {
        auto bytes = ReadSample(file);
        bytes.resize(testing::SectorsFor(bytes.size()) * kSampleSectorSize, 0);
        for (size_t offset = 0; offset < bytes.size(); offset += kSampleSectorSize) {
            const std::span<const uint8_t> sector(bytes.data() + offset, kSampleSectorSize);
            EXPECT_FALSE(IsFatDirectorySector(sector)) << file << " at byte " << offset;
            EXPECT_FALSE(IsFileSystemSector(sector)) << file << " at byte " << offset;
        }
    }
}

}  // namespace
}  // namespace torvane
