// The engine factory on real images and on loop devices: the engine class follows the file
// system, the engine scans what the image holds, and every failure before an engine exists gives
// null with the reason in the outcome. The volume flush is checked on a mounted, written volume.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "deep/engine_factory.h"
#include "deep/professional_recovery.h"
#include "disk/partitioned_image.h"
#include "disk/volume_flush.h"
#include "engine/ext_recovery.h"
#include "engine/found_refs.h"
#include "fat/fast_fat_recovery.h"
#include "ntfs/fast_ntfs_recovery.h"
#include "results/scan_log_registry.h"
#include "support/engine_tree.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::FixtureImagePath;
using testing::TempDir;

// A request whose scan logs go to a registry in a temporary folder.
struct FactoryRig {
    FactoryRig() : registry(temp / "ScanLog") {
        EXPECT_EQ(registry.StartNewLogFolder(), 0);
        request.registry = &registry;
    }

    TempDir temp;
    ScanLogRegistry registry;
    EngineRequest request;
};

bool IsEngineOfKind(IFileRecoveryParse* engine, FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::kNtfs: return dynamic_cast<CFastNtfsRecovery*>(engine) != nullptr;
        case FileSystemKind::kFat: return dynamic_cast<CFastFatRecovery*>(engine) != nullptr;
        case FileSystemKind::kExt: return dynamic_cast<CFastExtRecovery*>(engine) != nullptr;
        case FileSystemKind::kOther: break;
    }
    return false;
}

FileSystemKind FixtureKind(std::string_view name) {
    return name.starts_with("ntfs") ? FileSystemKind::kNtfs : FileSystemKind::kFat;
}

// Deleted files of the manifest that the scan lists under their own path.
size_t DeletedFilesListed(const testing::ListedTree& tree, std::string_view image) {
    size_t listed = 0;
    for (const testing::PlantedFile& planted :
         testing::ReadManifest(testing::FixtureManifestPath(image))) {
        if (planted.deleted && !planted.isFolder && tree.contains(planted.path))
            ++listed;
    }
    return listed;
}

void CopyPrefix(const fs::path& from, const fs::path& to, size_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> data(bytes);
    in.read(data.data(), static_cast<std::streamsize>(bytes));
    std::ofstream(to, std::ios::binary).write(data.data(), in.gcount());
}

TEST(EngineFactoryTest, EachFixtureGetsTheEngineOfItsFileSystem) {
    for (const std::string_view name : testing::kFixtureImages) {
        SCOPED_TRACE(name);
        FactoryRig rig;
        EngineOutcome outcome;
        const auto engine =
            CreateEngineForImage(FixtureImagePath(name), 1001, rig.request, &outcome);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(outcome.error, 0);
        EXPECT_EQ(outcome.kind, FixtureKind(name));
        EXPECT_TRUE(IsEngineOfKind(engine.get(), FixtureKind(name)));
        ASSERT_EQ(engine->Scan(""), 0);
        EXPECT_GT(DeletedFilesListed(testing::ListTree(*engine), name), 0u);
        // The engine's logs went to the requested registry.
        EXPECT_FALSE(fs::is_empty(rig.registry.CurrentLogFolder()));
    }
}

TEST(EngineFactoryTest, ExtImageGetsTheEngineThatFindsNothing) {
    FactoryRig rig;
    const fs::path image = rig.temp / "ext4.img";
    std::ofstream(image).close();
    fs::resize_file(image, 8 * 1024 * 1024);
    ASSERT_EQ(testing::RunCommand({"mkfs.ext4", "-q", "-F", image.string()}).exitCode, 0);
    EngineOutcome outcome;
    const auto engine = CreateEngineForImage(image, 1001, rig.request, &outcome);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(outcome.kind, FileSystemKind::kExt);
    EXPECT_TRUE(IsEngineOfKind(engine.get(), FileSystemKind::kExt));
    EXPECT_EQ(engine->GetItemCount(), 0u);
    // Its type search by reference finds nothing either, and no reference names a record.
    IFoundRefSearch* search = FoundRefSearchOf(engine.get());
    ASSERT_NE(search, nullptr);
    FoundRefs refs;
    EXPECT_EQ(search->FindRefsByType("*.jpg|*.other", &refs), 0);
    EXPECT_TRUE(refs.empty());
    std::vector<FoundFile> records;
    EXPECT_EQ(search->ReadFound(std::vector<FoundRef>{{1, 0, 0}}, &records), 30);
    EXPECT_TRUE(records.empty());
}

TEST(EngineFactoryTest, NoEngineWithoutAReadableKnownFileSystem) {
    FactoryRig rig;
    const fs::path fat = FixtureImagePath("fat32");
    const fs::path shortImage = rig.temp / "short.img";
    CopyPrefix(fat, shortImage, kDetectionBytes - 1);
    const fs::path zeros = rig.temp / "zeros.img";
    std::ofstream(zeros).close();
    fs::resize_file(zeros, 1024 * 1024);
    const fs::path encrypted = rig.temp / "encrypted.img";
    CopyPrefix(fat, encrypted, kDetectionBytes);
    std::fstream(encrypted, std::ios::binary | std::ios::in | std::ios::out).seekp(3) << "-FVE-FS-";

    struct Case {
        const char* what;
        fs::path image;
        ErrorCode error;
        FileSystemKind kind;
    };
    const Case cases[] = {
        {"one byte short of 16 KiB", shortImage, err::kInvalidParameter, FileSystemKind::kOther},
        {"missing file", rig.temp / "missing.img", err::kFileNotFound, FileSystemKind::kOther},
        {"no file system", zeros, err::kSuccess, FileSystemKind::kOther},
        {"encrypted FAT32", encrypted, err::kSuccess, FileSystemKind::kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineOutcome outcome;
        outcome.kind = FileSystemKind::kFat;
        EXPECT_EQ(CreateEngineForImage(c.image, 1001, rig.request, &outcome), nullptr);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.kind, c.kind);
    }
}

// NTFS with 8192 bytes per sector passes detection but not the engine's own open. The engine is
// returned all the same; the outcome and its scan report the open's error instead of an empty
// success.
TEST(EngineFactoryTest, EngineWhoseOpenFailedIsReturnedAndReportsIt) {
    FactoryRig rig;
    const fs::path image = rig.temp / "ntfs.img";
    fs::copy_file(FixtureImagePath("ntfs512"), image);
    std::fstream(image, std::ios::binary | std::ios::in | std::ios::out)
        .seekp(0x0B)
        .write("\x00\x20", 2);
    EngineOutcome outcome;
    const auto engine = CreateEngineForImage(image, 1001, rig.request, &outcome);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(outcome.kind, FileSystemKind::kNtfs);
    EXPECT_TRUE(IsEngineOfKind(engine.get(), FileSystemKind::kNtfs));
    EXPECT_EQ(outcome.openError, err::kInvalidParameter);
    EXPECT_EQ(engine->Scan(""), err::kInvalidParameter);
    EXPECT_EQ(engine->GetItemCount(), 0u);
}

// A professional request gets the deep engine whatever the range holds, a range without a known
// file system included; the deep engine makes its fast engine through the factory.
TEST(EngineFactoryTest, ProfessionalRequestMakesTheDeepEngineForEveryKind) {
    FactoryRig rig;
    rig.request.professional = true;
    const fs::path zeros = rig.temp / "zeros.img";
    std::ofstream(zeros).close();
    fs::resize_file(zeros, 1024 * 1024);
    struct Case {
        fs::path image;
        FileSystemKind kind;
    };
    const Case cases[] = {
        {FixtureImagePath("ntfs512"), FileSystemKind::kNtfs},
        {FixtureImagePath("fat16"), FileSystemKind::kFat},
        {zeros, FileSystemKind::kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.string());
        EngineOutcome outcome;
        const auto engine = CreateEngineForImage(c.image, 1001, rig.request, &outcome);
        auto* deep = dynamic_cast<CProfessionalRecovery*>(engine.get());
        ASSERT_NE(deep, nullptr);
        EXPECT_EQ(outcome.error, 0);
        EXPECT_EQ(outcome.openError, 0);
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == FileSystemKind::kOther)
            EXPECT_EQ(deep->FastEngine(), nullptr);
        else
            EXPECT_TRUE(IsEngineOfKind(deep->FastEngine(), c.kind));
        ASSERT_EQ(engine->Scan(""), 0);
        if (c.kind != FileSystemKind::kOther) {
            EXPECT_GT(DeletedFilesListed(testing::ListTree(*engine), c.image.stem().string()), 0u);
        }
    }
}

TEST(EngineFactoryTest, ReadOnlyImageScans) {
    FactoryRig rig;
    const fs::path image = rig.temp / "readonly.img";
    fs::copy_file(FixtureImagePath("fat16"), image);
    fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto engine = CreateEngineForImage(image, 1001, rig.request);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->Scan(""), 0);
    EXPECT_GT(DeletedFilesListed(testing::ListTree(*engine), "fat16"), 0u);
}

TEST(EngineFactoryTest, BadDiskNumberMakesNoEngine) {
    EngineOutcome outcome;
    EXPECT_EQ(CreateEngineForDisk(-1, 0, 100, 'C', {}, &outcome), nullptr);
    EXPECT_NE(outcome.error, 0);
    EXPECT_EQ(FlushVolume("/", -1, 0), VolumeFlush::kSkipped);
}

constexpr uint64_t kPartitionStart = 2048;

TEST(EngineFactoryOnLoopDevice, PartitionOfADiskGivesTheSameResultAsItsImage) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    for (const std::string_view name : {"fat16", "ntfs512"}) {
        SCOPED_TRACE(name);
        const fs::path volume = FixtureImagePath(name);
        FactoryRig byImage;
        const auto imageEngine = CreateEngineForImage(volume, 1001, byImage.request);
        ASSERT_NE(imageEngine, nullptr);
        ASSERT_EQ(imageEngine->Scan(""), 0);
        const testing::ListedTree expected = testing::ListTree(*imageEngine);

        FactoryRig byDisk;
        const fs::path disk = byDisk.temp / "disk.img";
        ASSERT_TRUE(testing::WriteVolumeAt(disk, kPartitionStart, volume));
        testing::LoopDevice loop(disk);
        ASSERT_TRUE(loop.attached());
        EngineOutcome outcome;
        const auto engine = testing::WithStableDiskNumber(loop, [&](int diskNumber) {
            return CreateEngineForDisk(diskNumber, kPartitionStart, fs::file_size(volume) / 512,
                                       'L', byDisk.request, &outcome);
        });
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(outcome.kind, FixtureKind(name));
        EXPECT_TRUE(IsEngineOfKind(engine.get(), FixtureKind(name)));
        ASSERT_EQ(engine->Scan(""), 0);
        const testing::ListedTree tree = testing::ListTree(*engine);
        ASSERT_EQ(tree.size(), expected.size());
        EXPECT_TRUE(std::equal(tree.begin(), tree.end(), expected.begin(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }));

        // The disk's first 16 KiB are zeros: no engine for the range at sector 0.
        EXPECT_EQ(testing::WithStableDiskNumber(loop,
                                                [&](int diskNumber) {
                                                    return CreateEngineForDisk(
                                                        diskNumber, 0, kPartitionStart, 'L',
                                                        byDisk.request, &outcome);
                                                }),
                  nullptr);
        EXPECT_EQ(outcome.kind, FileSystemKind::kOther);
    }
}

bool FileContains(const fs::path& file, const std::string& needle) {
    std::ifstream in(file, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return data.find(needle) != std::string::npos;
}

// A file written through a read-write mount sits in the page cache; the factory's flush must
// push it to the device before the raw read. The loop device writes to its backing file, so the
// bytes are looked for there. (This kernel mounts ext4 itself and NTFS through ntfs-3g; it has no
// vfat driver.) One volume is a whole disk, the other a partition found through the table.
TEST(EngineFactoryOnLoopDevice, MountedVolumeIsFlushedBeforeTheRead) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    using L = testing::PartitionedImageLayout;
    FactoryRig rig;
    const fs::path ext4 = rig.temp / "ext4.img";
    std::ofstream(ext4).close();
    fs::resize_file(ext4, 32 * 1024 * 1024);
    ASSERT_EQ(testing::RunCommand({"mkfs.ext4", "-q", "-F", ext4.string()}).exitCode, 0);
    const fs::path partitioned = testing::MakePartitionedImage(rig.temp.path());
    ASSERT_FALSE(partitioned.empty()) << "sfdisk, mkfs.fat or mkntfs failed";

    struct Case {
        const char* what;
        fs::path image;
        int partition;  // 0: the volume is the whole disk
        uint64_t start;
        uint64_t sectors;
        const char* mounter;
        FileSystemKind kind;
    };
    const Case cases[] = {
        {"ext4 on the whole disk", ext4, 0, 0, 65536, "mount", FileSystemKind::kExt},
        {"NTFS partition", partitioned, 2, L::kNtfsStart, L::kNtfsSectors, "ntfs-3g",
         FileSystemKind::kNtfs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::LoopDevice loop(c.image, testing::LoopAccess::kReadWrite);
        ASSERT_TRUE(loop.attached());
        const std::string device = c.partition == 0 ? loop.path() : loop.PartitionPath(c.partition);
        testing::ScopedMount mount(device, rig.temp / "mnt", "rw", c.mounter);
        ASSERT_TRUE(mount.mounted());
        const std::string marker = std::string("only the page cache holds these bytes: ") + c.what +
                                   " " + std::to_string(::getpid());
        // A raw read before the write (an earlier scan, a probe) leaves the disk's sectors in
        // its page cache.
        ASSERT_FALSE(FileContains(loop.path(), marker));
        std::string content;
        for (int i = 0; i < 100; ++i)
            content += marker;
        std::ofstream(mount.folder() / "fresh.txt", std::ios::binary) << content;

        EngineOutcome outcome;
        const auto engine = testing::WithStableDiskNumber(loop, [&](int diskNumber) {
            return CreateEngineForDisk(diskNumber, c.start, c.sectors, 'F', rig.request, &outcome);
        });
        ASSERT_NE(engine, nullptr);
        EXPECT_TRUE(IsEngineOfKind(engine.get(), c.kind));
        EXPECT_TRUE(FileContains(c.image, marker));
        // What reached the device is what a raw read of the disk returns, not the stale cache.
        EXPECT_TRUE(FileContains(loop.path(), marker));
        EXPECT_EQ(testing::WithStableDiskNumber(
                      loop, [&](int diskNumber) { return FlushVolume("/", diskNumber, c.start); }),
                  VolumeFlush::kSyncedMount);
    }

    // Unmounted volumes are flushed through their device node.
    testing::LoopDevice loop(partitioned);
    ASSERT_TRUE(loop.attached());
    struct Unmounted {
        const char* what;
        uint64_t start;
        VolumeFlush flush;
    };
    const Unmounted unmounted[] = {
        {"first partition", L::kFatStart, VolumeFlush::kSyncedDevice},
        {"second partition", L::kNtfsStart, VolumeFlush::kSyncedDevice},
        {"whole disk", 0, VolumeFlush::kSyncedDevice},
        {"no partition starts there", L::kFatStart + 1, VolumeFlush::kSkipped},
    };
    for (const Unmounted& u : unmounted) {
        SCOPED_TRACE(u.what);
        EXPECT_EQ(testing::WithStableDiskNumber(
                      loop, [&](int diskNumber) { return FlushVolume("/", diskNumber, u.start); }),
                  u.flush);
    }
}

}  // namespace
}  // namespace torvane
