// Scans of a rescued image with its map: a FAT volume (mkfs.fat, mtools) whose deleted file has
// bad sectors in its data, rescued with `torvane-cli image --rescue` from a real block device
// with unreadable sectors (support/bad_sector_disk.h), then listed and recovered from the image.
// Also the maps that cannot be used with an image, and the ranges the map gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "disk/unreadable_areas.h"
#include "imaging/image_map_areas.h"
#include "imaging/image_test_util.h"
#include "support/bad_sector_disk.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFileBytes = 300000;
const char* const kNames[] = {"first.bin", "second.bin", "third.bin"};

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

bool Succeeds(const std::vector<std::string>& argv) {
    return testing::RunCommand(argv).exitCode == 0;
}

// A 16 MiB FAT16 volume that held three files of random bytes, all deleted.
class FatVolume {
  public:
    explicit FatVolume(const fs::path& folder) : path(folder / "volume.img") {
        std::mt19937 random(11);
        bool ok = Succeeds({"mkfs.fat", "-F", "16", "-C", path.string(), "16384"});
        for (const char* name : kNames) {
            std::vector<uint8_t> bytes(kFileBytes);
            for (auto& b : bytes)
                b = static_cast<uint8_t>(random());
            WriteFile(folder / name, bytes);
            ok = ok && Succeeds({"mcopy", "-i", path.string(), (folder / name).string(),
                                 std::string("::") + name});
            contents.push_back(std::move(bytes));
        }
        for (const char* name : kNames)
            ok = ok && Succeeds({"mdel", "-i", path.string(), std::string("::") + name});
        made = ok;
    }
    // Where file `i`'s data starts in the volume (the files are stored whole, each in one run).
    uint64_t OffsetOf(size_t i) const {
        const std::vector<uint8_t> volume = testing::ReadWholeFile(path);
        const auto at = std::search(volume.begin(), volume.end(), contents[i].begin(),
                                    contents[i].begin() + 4096);
        return static_cast<uint64_t>(at - volume.begin());
    }

    fs::path path;
    std::vector<std::vector<uint8_t>> contents;
    bool made = false;
};

// The "unreadable" value list --json gave the file whose name ends in `nameEnd`.
std::string UnreadableOf(const std::string& lines, const std::string& nameEnd) {
    const size_t name = lines.find(nameEnd + "\",");
    const size_t key = lines.find("\"unreadable\":", name);
    if (name == std::string::npos || key == std::string::npos)
        return "not listed";
    const size_t value = key + std::string("\"unreadable\":").size();
    return lines.substr(value, lines.find(',', value) - value);
}

// The recovered files below `folder`.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class RescuedImageScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!testing::CanMakeBadSectorDisks(&why))
            GTEST_SKIP() << why;
    }
    testing::CliRun Cli(const std::vector<std::string>& args) {
        return testing::RunCliCapturing(args, dir_.path(),
                                        {"XDG_DATA_HOME=" + (dir_ / "data").string()});
    }
    testing::TempDir dir_;
};

TEST_F(RescuedImageScanTest, ListAndRecoverNameTheFileWhoseDataLiesInABadAreaOnlyWithTheMap) {
    const FatVolume volume(dir_.path());
    ASSERT_TRUE(volume.made) << "mkfs.fat or mtools failed";
    // Two pages inside the second file's data, page-aligned as the FUSE server serves pages.
    const uint64_t second = volume.OffsetOf(1);
    const uint64_t badStart = (second + 16384) / 4096 * 4096;
    ASSERT_LT(badStart + 8192, second + kFileBytes);
    {
        testing::BadSectorDisk disk(volume.path, {{badStart, 8192}}, dir_.path());
        ASSERT_TRUE(!disk.devicePath().empty() && disk.error().empty()) << disk.error();
        ASSERT_EQ(testing::RunCli(
                      {"image", disk.devicePath(), (dir_ / "rescued.img").string(), "--rescue"}),
                  0);
    }
    const std::string image = (dir_ / "rescued.img").string();
    std::vector<uint8_t> damaged = volume.contents[1];
    std::fill_n(damaged.begin() + static_cast<ptrdiff_t>(badStart - second), 8192, 0);

    struct Case {
        std::vector<std::string> mapOptions;
        bool reported;
    };
    const Case cases[] = {{{}, true}, {{"--map", image + ".map"}, true}, {{"--no-map"}, false}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.mapOptions));
        const fs::path out = dir_ / ("out" + std::to_string(run++));
        std::vector<std::string> args = {"recover", image, "--to", out.string()};
        args.insert(args.end(), c.mapOptions.begin(), c.mapOptions.end());
        const testing::CliRun recovered = Cli(args);
        EXPECT_EQ(recovered.status, 0) << recovered.err;
        const std::vector<fs::path> files = FilesBelow(out);
        ASSERT_EQ(files.size(), 3u);
        // The first and third come back whole; the second holds zeros where the disk failed.
        std::vector<std::string> found(3);
        for (const fs::path& file : files) {
            const std::vector<uint8_t> bytes = testing::ReadWholeFile(file);
            for (size_t i : {size_t{0}, size_t{2}})
                found[i] += bytes == volume.contents[i] ? file.string() : "";
            found[1] += bytes == damaged ? file.string() : "";
        }
        for (const std::string& each : found)
            EXPECT_FALSE(each.empty());
        EXPECT_EQ(recovered.err.find(found[0]), std::string::npos);
        EXPECT_EQ(recovered.err.find(found[2]), std::string::npos);
        const std::string named = found[1] + ": touches unreadable sectors";
        EXPECT_EQ(recovered.err.find(named) != std::string::npos, c.reported) << recovered.err;
        EXPECT_EQ(
            recovered.out.find("(0 failed, 1 touching unreadable sectors)") != std::string::npos,
            c.reported)
            << recovered.out;

        // list knows it from where the file's clusters lie, before any copy.
        args = {"list", image, "--json"};
        args.insert(args.end(), c.mapOptions.begin(), c.mapOptions.end());
        const testing::CliRun listed = Cli(args);
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(UnreadableOf(listed.out, "econd.bin"), c.reported ? "true" : "null");
        EXPECT_EQ(UnreadableOf(listed.out, "irst.bin"), c.reported ? "false" : "null");
        EXPECT_EQ(UnreadableOf(listed.out, "hird.bin"), c.reported ? "false" : "null");
    }
    // A deep scan asks the engine that found each file.
    const testing::CliRun deep = Cli({"list", image, "--deep", "--json"});
    EXPECT_EQ(deep.status, 0) << deep.err;
    EXPECT_EQ(UnreadableOf(deep.out, "econd.bin"), "true");
    EXPECT_EQ(UnreadableOf(deep.out, "irst.bin"), "false");
}

// Maps that do not belong to the image are refused with a clear message, never ignored.
TEST(RescuedImageMapTest, MapsThatDoNotFitTheImageAreRefused) {
    testing::TempDir dir;
    const FatVolume volume(dir.path());
    ASSERT_TRUE(volume.made) << "mkfs.fat or mtools failed";
    const std::string size = std::to_string(16384 * 1024);
    const std::string half = std::to_string(8192 * 1024);
    struct Case {
        const char* what;
        std::string map;
        const char* says;
    };
    const Case cases[] = {
        {"not a map", "hello\n", "not a status line"},
        {"of a smaller source", "0 +\n0 " + half + " +\n", "covers 8388608 bytes"},
        {"of a larger source", "0 +\n0 " + size + " +\n" + size + " " + half + " +\n",
         "copied past the image's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path map = dir / "volume.img.map";
        std::ofstream(map) << c.map;
        const testing::CliRun listed = testing::RunCliCapturing(
            {"list", volume.path.string()}, dir.path(), {"XDG_DATA_HOME=" + (dir / "d").string()});
        EXPECT_EQ(listed.status, 1);
        EXPECT_NE(listed.err.find("cannot use the rescue map " + map.string()), std::string::npos)
            << listed.err;
        EXPECT_NE(listed.err.find(c.says), std::string::npos) << listed.err;
        EXPECT_EQ(listed.out, "");
    }
    // A map that is named must be there.
    const testing::CliRun missing = testing::RunCliCapturing(
        {"scan", volume.path.string(), "--map", (dir / "none.map").string()}, dir.path(),
        {"XDG_DATA_HOME=" + (dir / "d").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot use the rescue map"), std::string::npos) << missing.err;
}

// A file found by its content is one run of sectors from its start.
TEST(RescuedImageMapTest, CarvedFilesAreMarkedByTheirRunOfSectors) {
    testing::TempDir dir;
    const fs::path picture = dir / "picture.bmp";
    ASSERT_TRUE(Succeeds({"convert", "-seed", "7", "-size", "300x200", "plasma:fractal",
                          "BMP3:" + picture.string()}));
    const std::vector<uint8_t> bmp = testing::ReadWholeFile(picture);
    ASSERT_GT(bmp.size(), 65536u + 4096u);
    // No file system: the deep scan sweeps the whole image and carves the picture at 1 MiB.
    std::vector<uint8_t> raw(4u << 20);
    std::copy(bmp.begin(), bmp.end(), raw.begin() + (1 << 20));
    const fs::path image = dir / "raw.img";
    WriteFile(image, raw);
    const uint64_t inside = (1u << 20) + 65536;
    const uint64_t after = (1u << 20) + bmp.size() + 4096 * 2;
    for (const auto& [bad, marked] : {std::pair{inside, "true"}, std::pair{after, "false"}}) {
        SCOPED_TRACE(bad);
        std::ofstream(dir / "raw.img.map")
            << "0 +\n0 " << bad << " +\n"
            << bad << " 4096 -\n"
            << bad + 4096 << " " << raw.size() - bad - 4096 << " +\n";
        const testing::CliRun listed =
            testing::RunCliCapturing({"list", image.string(), "--deep", "--json", "--rescan"},
                                     dir.path(), {"XDG_DATA_HOME=" + (dir / "d").string()});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(UnreadableOf(listed.out, "2048.bmp"), marked) << listed.out;
    }
}

// An NTFS file is placed by its data runs: a bad area inside one marks that file alone.
TEST(RescuedImageMapTest, NtfsFilesArePlacedByTheirDataRuns) {
    testing::TempDir dir;
    const fs::path image = testing::FixtureImagePath("ntfs512");
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir / "d").string()};
    const testing::CliRun recovered = testing::RunCliCapturing(
        {"recover", image.string(), "--name", "secret.bin", "--to", (dir / "out").string()},
        dir.path(), env);
    ASSERT_EQ(recovered.status, 0) << recovered.err;
    const std::vector<fs::path> files = FilesBelow(dir / "out");
    ASSERT_EQ(files.size(), 1u);
    const std::vector<uint8_t> secret = testing::ReadWholeFile(files[0]);
    const std::vector<uint8_t> volume = testing::ReadWholeFile(image);
    ASSERT_GT(secret.size(), 16384u);
    const auto at =
        std::search(volume.begin(), volume.end(), secret.begin(), secret.begin() + 4096);
    ASSERT_NE(at, volume.end());
    const uint64_t bad = static_cast<uint64_t>(at - volume.begin()) + 8192;
    std::ofstream(dir / "ntfs.map") << "0 +\n0 " << bad << " +\n"
                                    << bad << " 512 -\n"
                                    << bad + 512 << " " << volume.size() - bad - 512 << " +\n";
    const testing::CliRun listed = testing::RunCliCapturing(
        {"list", image.string(), "--json", "--map", (dir / "ntfs.map").string()}, dir.path(), env);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(UnreadableOf(listed.out, "secret.bin"), "true");
    size_t marked = 0;
    for (size_t i = listed.out.find("\"unreadable\":true"); i != std::string::npos;
         i = listed.out.find("\"unreadable\":true", i + 1))
        ++marked;
    EXPECT_EQ(marked, 1u) << listed.out;
    EXPECT_EQ(listed.out.find("\"unreadable\":null"), std::string::npos) << listed.out;
}

TEST(UnreadableAreasTest, RangesOfAMapAndTheReadsTheyTouch) {
    testing::TempDir dir;
    // An image cut short where its copy stopped: the part of the map past its end is dropped,
    // and everything not copied counts, whatever stage of the copy it was at.
    std::ofstream(dir / "m") << "0x800 ?\n0 0x200 +\n0x200 0x200 -\n0x400 0x200 /\n"
                                "0x600 0x100 +\n0x700 0x100 *\n0x800 0x800 ?\n";
    std::vector<UnreadableRange> ranges;
    std::string error;
    ASSERT_EQ(LoadImageUnreadableAreas(dir / "m", 0xA00, &ranges, &error), 0) << error;
    const UnreadableAreas areas(ranges);
    EXPECT_EQ(std::vector<UnreadableRange>(areas.ranges().begin(), areas.ranges().end()),
              (std::vector<UnreadableRange>{{0x200, 0x400}, {0x700, 0x300}}));
    struct Read {
        uint64_t offset;
        uint64_t length;
        bool touches;
    };
    const Read reads[] = {{0, 0x200, false},     {0x1FF, 1, false},      {0x1FF, 2, true},
                          {0x300, 0x10, true},   {0x600, 0x100, false},  {0x5FF, 0x102, true},
                          {0x9FF, 0x1000, true}, {0xA00, 0x1000, false}, {0x250, 0, false}};
    for (const Read& read : reads) {
        EXPECT_EQ(areas.Touches(read.offset, read.length), read.touches)
            << read.offset << "+" << read.length;
    }
}

}  // namespace
}  // namespace torvane
