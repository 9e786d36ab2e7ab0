// The lost-record engine on real volumes made by mkntfs and filled through ntfs-3g: a volume
// formatted again over its old files, and two volumes in one image. The sectors are swept the way
// the deep scan does it, in pieces, each candidate handed over with the 8 KiB from its sector on.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ntfs/ntfs_builder.h"
#include "ntfs/professional_ntfs_recovery.h"
#include "platform/path.h"
#include "results/scan_log_registry.h"
#include "support/engine_tree.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

// Makes an NTFS volume of `size` bytes (512-byte sectors, 4 KiB clusters), copies the tree
// `files` onto it through ntfs-3g and deletes the paths after it. no_detach keeps ntfs-3g a child
// of the script, so the image is complete when the script ends.
constexpr const char* kMakeVolume = R"(set -eu
img=$1 mnt=$2 files=$3 size=$4
shift 4
rm -f "$img"
truncate -s "$size" "$img"
mkntfs -F -q -Q -s 512 -c 4096 "$img" >/dev/null 2>&1
mkdir -p "$mnt"
ntfs-3g -o no_detach "$img" "$mnt" </dev/null >/dev/null 2>&1 &
pid=$!
for i in $(seq 200); do mountpoint -q "$mnt" && break; sleep 0.05; done
cp -r "$files"/. "$mnt"/
for gone in "$@"; do rm -r "$mnt/$gone"; done
umount "$mnt"
wait $pid
)";

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

bool MakeVolume(const fs::path& image, const fs::path& files, uint64_t size,
                const std::vector<std::string>& deleted, const fs::path& work) {
    std::vector<std::string> argv = {"bash",         "-c",
                                     kMakeVolume,    "make-volume",
                                     image.string(), (work / "mnt").string(),
                                     files.string(), std::to_string(size)};
    argv.insert(argv.end(), deleted.begin(), deleted.end());
    return RunCommand(argv).exitCode == 0;
}

// Offers every sector of the image to the engine as the deep scan does: pieces of 64 KiB; a
// candidate whose 8 KiB run past its piece is read again from its own sector.
void Sweep(CProfessionalNtfsRecovery& engine, const fs::path& image, size_t sectorSize = 512) {
    constexpr size_t kPiece = 65536;
    constexpr size_t kRecordBuffer = 8192;
    std::ifstream in(image, std::ios::binary);
    const uint64_t total = fs::file_size(image);
    std::vector<uint8_t> piece(kPiece);
    std::vector<uint8_t> again(kRecordBuffer);
    for (uint64_t offset = 0; offset < total; offset += kPiece) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kPiece, total - offset));
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(length));
        for (size_t at = 0; at + sectorSize <= length; at += sectorSize) {
            std::span<const uint8_t> record = std::span(piece).subspan(at, length - at);
            if (!IsMftRecordCandidate(record, static_cast<int>(sectorSize)) ||
                IsMftDirectoryRecord(record))
                continue;
            const uint64_t sector = (offset + at) / sectorSize;
            if (record.size() < kRecordBuffer && offset + at + record.size() < total) {
                const size_t wanted =
                    static_cast<size_t>(std::min<uint64_t>(kRecordBuffer, total - offset - at));
                in.seekg(static_cast<std::streamoff>(offset + at));
                in.read(reinterpret_cast<char*>(again.data()),
                        static_cast<std::streamsize>(wanted));
                record = std::span(again).first(wanted);
            }
            // Damaged candidates are dropped, and said to be; the sweep goes on.
            const ErrorCode code = engine.ProcessRecord(record, sector, 0, 0);
            EXPECT_TRUE(code == err::kSuccess || code == mft_err::kNoSignature ||
                        code == err::kInvalidParameter)
                << code;
        }
    }
    ASSERT_EQ(engine.FolderPass(), 0);
}

class ProfessionalNtfsVolumeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists("/dev/fuse"))
            GTEST_SKIP() << "ntfs-3g needs /dev/fuse";
    }

    // Plants `path` (relative) with pattern bytes in the source tree and remembers them.
    void Plant(const fs::path& tree, const std::string& path, size_t size, uint32_t seed) {
        planted_[path] = PatternBytes(size, seed);
        WriteFile(tree / path, planted_[path]);
    }

    // Every planted file not deleted with a folder is listed under its folders and copies out
    // byte-identical; returns the listed record of each.
    void ExpectRecovered(const ListedTree& tree, const std::string& prefix) {
        for (const auto& [path, bytes] : planted_) {
            if (path.rfind(prefix, 0) != 0)
                continue;
            SCOPED_TRACE(path);
            const auto listed = tree.find("/" + path.substr(prefix.size()));
            ASSERT_NE(listed, tree.end());
            const FoundFile& file = listed->second.record;
            EXPECT_EQ(file.engineKind, 2U);
            EXPECT_EQ(file.size, bytes.size());
            const fs::path out = dir_ / "out" / std::to_string(file.recordNumber);
            ASSERT_EQ(engine_.Recover(&file, out, 0), 0);
            EXPECT_EQ(ReadAll(out), bytes);
        }
    }

    TempDir dir_;
    ScanLogRegistry registry_{dir_ / "logs"};
    CProfessionalNtfsRecovery engine_{registry_};
    std::map<std::string, std::vector<uint8_t>> planted_;
};

TEST_F(ProfessionalNtfsVolumeTest, FindsTheFilesOfAVolumeFormattedOverThem) {
    const fs::path files = dir_ / "files";
    Plant(files, "Docs/Deep/big.bin", 20000, 1);
    Plant(files, "Docs/note.txt", 300, 2);
    Plant(files, "Docs/Deep/Deeper/tiny.txt", 40, 3);
    Plant(files, "Pics/photo.bin", 9000, 4);
    Plant(files, "Old/Inner/lost.bin", 12345, 5);
    Plant(files, "gone.bin", 5000, 6);
    Plant(files, "kept.bin", 70000, 7);
    const fs::path image = dir_ / "volume.img";
    ASSERT_TRUE(MakeVolume(image, files, 16 << 20, {"gone.bin", "Old"}, dir_.path()));
    // A quick format writes a new, empty volume over the old one and leaves the old file records
    // behind its small new MFT.
    ASSERT_EQ(RunCommand({"mkntfs", "-F", "-q", "-Q", "-s", "512", "-c", "4096", image.string()})
                  .exitCode,
              0);

    ASSERT_EQ(engine_.OpenImage(image, 1001), 0);
    EXPECT_EQ(engine_.MftMap().size(), 1U);
    ASSERT_EQ(engine_.StartLog(""), 0);
    EXPECT_EQ(engine_.LogName().rfind("Pro_Ntfs_0_", 0), 0U);
    Sweep(engine_, image);
    EXPECT_EQ(engine_.ClusterGuess(), 8);

    const ListedTree tree = ListTree(engine_);
    // Live and deleted records alike, folders with their names.
    ExpectRecovered(tree, "");
    for (const char* folder :
         {"/Docs", "/Docs/Deep", "/Docs/Deep/Deeper", "/Pics", "/Old", "/Old/Inner"}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(tree.count(folder), 1U);
        EXPECT_EQ(tree.at(folder).record.isFolder, 1U);
    }
    // The listing of the root asks for the smallest key, which is the root's.
    std::vector<FoundFile> root;
    ASSERT_EQ(engine_.ListChildren(nullptr, 0, &root), 0);
    std::vector<std::string> names;
    for (const FoundFile& item : root)
        names.emplace_back(item.Name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Docs", "Old", "Pics", "gone.bin", "kept.bin"}));
    int count = 0;
    ASSERT_EQ(engine_.CountFiles(nullptr, 0, &count), 0);
    EXPECT_EQ(count, static_cast<int>(planted_.size()));

    // A folder copies out with everything below it.
    const fs::path restored = dir_ / "restored";
    ASSERT_EQ(engine_.Recover(&tree.at("/Old").record, restored / "Old",
                              CountSeparators(restored.string())),
              0);
    EXPECT_EQ(ReadAll(dir_ / "restored" / "Old" / "Inner" / "lost.bin"),
              planted_.at("Old/Inner/lost.bin"));
}

TEST_F(ProfessionalNtfsVolumeTest, AttributesRecordsToTheVolumeWhoseMftWasMet) {
    const fs::path first = dir_ / "first";
    const fs::path second = dir_ / "second";
    Plant(first, "A/Sub/one.bin", 30000, 11);
    Plant(first, "A/small.txt", 100, 12);
    // Folders are keyed by their MFT numbers alone, which both volumes hand out alike: the
    // second one keeps its files in the root.
    Plant(second, "two.bin", 50000, 13);
    Plant(second, "gone.bin", 8000, 14);
    ASSERT_TRUE(MakeVolume(dir_ / "first.img", first, 8 << 20, {}, dir_.path()));
    ASSERT_TRUE(MakeVolume(dir_ / "second.img", second, 8 << 20, {"gone.bin"}, dir_.path()));
    // The first volume at 1 MiB, the second 3 MiB behind its end: the image's own first sector
    // is no boot sector, so both MFTs are known only from their $MFT records.
    constexpr uint64_t kFirstStart = 2048;
    constexpr uint64_t kSecondStart = 2048 + 16384 + 6144;
    const fs::path image = dir_ / "disk.img";
    ASSERT_TRUE(WriteVolumeAt(image, kFirstStart, dir_ / "first.img"));
    ASSERT_TRUE(WriteVolumeAt(image, kSecondStart, dir_ / "second.img"));

    ASSERT_EQ(engine_.OpenImage(image, 1001), 0);
    EXPECT_TRUE(engine_.MftMap().empty());
    ASSERT_EQ(engine_.StartLog(""), 0);
    Sweep(engine_, image);
    bool firstSeen = false;
    bool secondSeen = false;
    for (const auto& [key, extents] : engine_.MftMap()) {
        firstSeen |= key > kFirstStart && key < kFirstStart + 16384;
        secondSeen |= key > kSecondStart && key < kSecondStart + 16384;
    }
    EXPECT_TRUE(firstSeen);
    EXPECT_TRUE(secondSeen);

    const ListedTree tree = ListTree(engine_);
    ExpectRecovered(tree, "");
    EXPECT_EQ(tree.at("/A/Sub/one.bin").record.partitionStart, kFirstStart);
    EXPECT_EQ(tree.at("/two.bin").record.partitionStart, kSecondStart);
    EXPECT_EQ(tree.at("/gone.bin").record.partitionStart, kSecondStart);
}

struct FixtureCase {
    const char* image;
    uint32_t sectorSize;  // of the disk the image is read as
};

class ProfessionalNtfsFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// The fixture volumes swept as a whole, the 4 KiB one read as a disk of 4 KiB sectors: every
// planted file, live or deleted, comes back under its folders, byte-identical, except those
// whose data was reused or whose folder's record was given to another file.
TEST_P(ProfessionalNtfsFixtureTest, FindsEveryPlantedFileOfARealVolume) {
    const FixtureCase c = GetParam();
    const fs::path image = FixtureImagePath(c.image);
    TempDir dir;
    ScanLogRegistry registry(dir / "logs");
    CProfessionalNtfsRecovery engine(registry);
    SectorSource source;
    ASSERT_EQ(OpenImageFile(image, &source), 0);
    source.sectorSize = c.sectorSize;
    source.sectorCount = fs::file_size(image) / c.sectorSize;
    const uint64_t sectors = source.sectorCount;
    ASSERT_EQ(engine.OpenSource(std::move(source), 0, sectors, 1001), 0);
    EXPECT_EQ(engine.BytesPerSector(), static_cast<int>(c.sectorSize));
    // The boot sector's $MFT is known from the open on (64 KiB clusters included).
    ASSERT_EQ(engine.MftMap().size(), 1U);
    ASSERT_EQ(engine.StartLog(""), 0);
    Sweep(engine, image, c.sectorSize);

    const ListedTree tree = ListTree(engine);
    const fs::path out = dir / "out";
    for (const PlantedFile& planted : ReadManifest(FixtureManifestPath(c.image))) {
        if (planted.reused || planted.path == "/Gone" || planted.path.rfind("/Gone/", 0) == 0)
            continue;
        SCOPED_TRACE(planted.path);
        const auto listed = tree.find(planted.path);
        ASSERT_NE(listed, tree.end());
        const FoundFile& item = listed->second.record;
        EXPECT_EQ(item.isFolder, planted.isFolder ? 1U : 0U);
        if (planted.isFolder)
            continue;
        EXPECT_EQ(item.size, planted.size);
        const fs::path target = out / std::to_string(item.recordNumber);
        ASSERT_EQ(engine.Recover(&item, target, CountSeparators(out.string())), 0);
        EXPECT_EQ(Sha256OfFile(target), planted.sha256);
    }
}

INSTANTIATE_TEST_SUITE_P(RealImages, ProfessionalNtfsFixtureTest,
                         ::testing::Values(FixtureCase{"ntfs512", 512}, FixtureCase{"ntfs4k", 4096},
                                           FixtureCase{"ntfs64k", 512}),
                         [](const auto& param) { return std::string(param.param.image); });

}  // namespace
}  // namespace torvane::testing
