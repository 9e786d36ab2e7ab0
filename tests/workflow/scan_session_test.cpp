// The scan session as a front end drives it: sources resolved (image files, partition and disk
// nodes of a loop device, disk:N ranges), structured reasons when they cannot be opened, the scan
// into a log folder that goes with the session unless kept, and the scan-log lock shared by the
// sessions of one process and held against other processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <utility>

#include "disk/file_system_detect.h"
#include "results/scan_log_registry.h"
#include "support/fixture_manifest.h"
#include "support/loop_device.h"
#include "workflow/session_rig.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::SessionRig;
using workflow::OpenProblem;
using workflow::ScanSession;

// A deleted FAT entry loses the first byte of its short name, shown as "!".
bool SameName(std::string_view listed, std::string_view planted) {
    return listed == planted || (!listed.empty() && !planted.empty() && listed[0] == '!' &&
                                 listed.substr(1) == planted.substr(1));
}

void ExpectFindsEveryRecoverableFile(const std::vector<FoundFile>& found, std::string_view image) {
    for (const testing::PlantedFile& planted :
         testing::ReadManifest(testing::FixtureManifestPath(image))) {
        if (!planted.deleted || planted.isFolder || planted.reused)
            continue;
        const std::string name = fs::path(planted.path).filename().string();
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const FoundFile& file) {
            return SameName(file.Name(), name) && file.size == planted.size;
        })) << planted.path;
    }
}

void WriteZeros(const fs::path& file, uint64_t bytes) {
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, bytes);
}

TEST(ScanSessionTest, ScansAnImageIntoALogFolderThatGoesWithTheSession) {
    SessionRig rig;
    std::vector<int> scanPercents;
    std::vector<int> searchPercents;
    workflow::SessionCallbacks callbacks;
    callbacks.scanProgress = [&](const workflow::ScanProgress& step) {
        scanPercents.push_back(step.percent);
    };
    callbacks.searchProgress = [&](int percent) { searchPercents.push_back(percent); };
    std::string folder;
    {
        ScanSession session(callbacks);
        const workflow::OpenResult opened =
            session.Open(rig.Options(testing::FixtureImagePath("fat16")));
        ASSERT_TRUE(opened.ok()) << static_cast<int>(opened.problem);
        EXPECT_EQ(session.source().kind, SourceKind::kImageFile);
        EXPECT_FALSE(session.deep());
        ASSERT_TRUE(session.Scan().ok());
        folder = session.logFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(fs::is_directory(folder));
        // The folder number is saved at once, so that no other session takes it.
        EXPECT_EQ(ScanLogRegistry(rig.root()).folderCounter(), 1u);
        ASSERT_FALSE(scanPercents.empty());
        EXPECT_TRUE(std::is_sorted(scanPercents.begin(), scanPercents.end()));
        EXPECT_EQ(scanPercents.back(), 100);

        std::vector<FoundFile> found;
        ASSERT_EQ(session.Search(testing::EveryTypeFilter(), &found), 0);
        ExpectFindsEveryRecoverableFile(found, "fat16");
        ASSERT_FALSE(searchPercents.empty());
        EXPECT_EQ(searchPercents.back(), 100);
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(testing::LogFolders(rig.root()).empty());

    // A kept folder stays, and the next session takes the next number and leaves it alone.
    {
        ScanSession kept;
        ASSERT_TRUE(kept.Open(rig.Options(testing::FixtureImagePath("fat12"))).ok());
        ASSERT_TRUE(kept.Scan().ok());
        kept.KeepLogFolder();
    }
    {
        ScanSession next;
        ASSERT_TRUE(next.Open(rig.Options(testing::FixtureImagePath("fat12"))).ok());
        ASSERT_TRUE(next.Scan().ok());
        EXPECT_EQ(testing::LogFolders(rig.root()), (std::vector<std::string>{"2", "3"}));
    }
    EXPECT_EQ(testing::LogFolders(rig.root()), (std::vector<std::string>{"2"}));
}

TEST(ScanSessionTest, SaysWhyASourceCannotBeOpened) {
    SessionRig rig;
    const fs::path small = rig.temp / "small.img";
    WriteZeros(small, 1000);
    const fs::path zeros = rig.temp / "zeros.img";
    WriteZeros(zeros, 1 << 20);
    struct Case {
        fs::path source;
        bool deep;
        OpenProblem problem;
        SourceProblem sourceProblem;
        bool rangeSettled;
    };
    const Case cases[] = {
        {rig.temp / "missing.img", false, OpenProblem::kSource, SourceProblem::kNotFound, false},
        {rig.temp.path(), false, OpenProblem::kSource, SourceProblem::kWrongFileType, false},
        {"disk:x", false, OpenProblem::kSource, SourceProblem::kBadDiskSpec, false},
        {small, false, OpenProblem::kTooSmall, SourceProblem::kNone, true},
        {small, true, OpenProblem::kTooSmall, SourceProblem::kNone, true},
        {zeros, false, OpenProblem::kUnknownFileSystem, SourceProblem::kNone, true},
        // The deep engine sweeps a source without a file system as a whole.
        {zeros, true, OpenProblem::kNone, SourceProblem::kNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.string() + (c.deep ? " deep" : ""));
        ScanSession session;
        const workflow::OpenResult result = session.Open(rig.Options(c.source, c.deep));
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(result.sourceProblem, c.sourceProblem);
        EXPECT_EQ(result.rangeSettled(), c.rangeSettled);
        if (c.problem == OpenProblem::kUnknownFileSystem) {
            EXPECT_EQ(result.fileSystem, FileSystemKindName(FileSystemKind::kOther));
        }
    }

    // A scan-log root that cannot be made names itself.
    const fs::path blocked = rig.temp / "file";
    WriteZeros(blocked, 1);
    workflow::SessionOptions options = rig.Options(testing::FixtureImagePath("fat12"));
    options.scanLogRoot = blocked / "ScanLog";
    ScanSession session;
    const workflow::OpenResult result = session.Open(options);
    EXPECT_EQ(result.problem, OpenProblem::kScanLogRoot);
    EXPECT_NE(result.code, 0);
    EXPECT_EQ(result.path, options.scanLogRoot);
}

// A disk image with an MBR table whose one partition, from sector 2048, holds the fixture.
fs::path MakeDisk(const fs::path& folder, const fs::path& volume) {
    const uint64_t sectors = fs::file_size(volume) / 512;
    const fs::path disk = folder / "disk.img";
    WriteZeros(disk, (2048 + sectors + 2048) * 512);
    const fs::path script = folder / "layout.sfdisk";
    std::ofstream(script) << "2048," << sectors << ",6\n";
    if (testing::RunCommand({"sfdisk", "-q", disk.string()}, script).exitCode != 0 ||
        !testing::WriteVolumeAt(disk, 2048, volume))
        return {};
    return disk;
}

TEST(ScanSessionOnLoopDevice, PartitionNodeAndDiskRangeScanLikeTheImage) {
    std::string why;
    if (!testing::CanUseLoopDevices(&why))
        GTEST_SKIP() << why;
    SessionRig rig;
    const fs::path volume = testing::FixtureImagePath("fat16");
    const uint64_t sectors = fs::file_size(volume) / 512;
    const auto namesAndSizes = [](const std::vector<FoundFile>& found) {
        std::vector<std::pair<std::string, uint64_t>> out;
        for (const FoundFile& file : found)
            out.emplace_back(std::string(file.Name()), file.size);
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<FoundFile> byImage;
    {
        ScanSession session;
        ASSERT_TRUE(session.Open(rig.Options(volume)).ok());
        ASSERT_TRUE(session.Scan().ok());
        ASSERT_EQ(session.Search(testing::EveryTypeFilter(), &byImage), 0);
    }
    const fs::path disk = MakeDisk(rig.temp.path(), volume);
    ASSERT_FALSE(disk.empty()) << "sfdisk failed";
    testing::LoopDevice loop(disk);
    ASSERT_TRUE(loop.attached());
    ASSERT_TRUE(fs::exists(loop.PartitionPath(1))) << "no partition node";

    {
        ScanSession session;
        ASSERT_TRUE(session.Open(rig.Options(loop.PartitionPath(1))).ok());
        const SourceDevice& source = session.source();
        EXPECT_EQ(source.kind, SourceKind::kBlockDevice);
        EXPECT_EQ(source.diskName, loop.name());
        EXPECT_FALSE(source.wholeDisk);
        EXPECT_EQ(source.startSector, 2048u);
        EXPECT_EQ(source.sectorCount, sectors);
        ASSERT_TRUE(session.Scan().ok());
        std::vector<FoundFile> found;
        ASSERT_EQ(session.Search(testing::EveryTypeFilter(), &found), 0);
        EXPECT_EQ(namesAndSizes(found), namesAndSizes(byImage));
    }
    // The whole disk holds no file system at its start; its partitions are named for the user.
    {
        ScanSession session;
        const workflow::OpenResult result = session.Open(rig.Options(loop.path()));
        EXPECT_EQ(result.problem, OpenProblem::kUnknownFileSystem);
        EXPECT_TRUE(session.source().wholeDisk);
        EXPECT_EQ(session.source().partitionNodes, (std::vector<fs::path>{loop.PartitionPath(1)}));
    }
    // The same range by disk number. Another test may renumber the disks meanwhile: the number
    // must name this loop device before and after the open.
    const bool opened = testing::WithStableDiskNumber(loop, [&](int number) {
        ScanSession session;
        const std::string source =
            "disk:" + std::to_string(number) + ":2048:" + std::to_string(sectors);
        const bool ok = session.Open(rig.Options(source)).ok() &&
                        session.source().diskName == loop.name() &&
                        session.source().startSector == 2048 &&
                        session.source().sectorCount == sectors && session.Scan().ok();
        std::vector<FoundFile> found;
        return ok && session.Search(testing::EveryTypeFilter(), &found) == 0 &&
               namesAndSizes(found) == namesAndSizes(byImage);
    });
    EXPECT_TRUE(opened);
}

// Another program over the same root, as a child process holding or trying the lock file's flock.
class OtherProcess {
  public:
    // Takes the flock and holds it until the object goes.
    static OtherProcess HoldingTheLock(const fs::path& lockFile) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || flock(fd, LOCK_EX) != 0)
                _exit(1);
            const char byte = 1;
            (void)!write(ready[1], &byte, 1);
            pause();
            _exit(0);
        }
        char byte = 0;
        close(ready[1]);
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        return OtherProcess(pid);
    }
    // Whether a process of its own could take the flock at once.
    static bool CouldLock(const fs::path& lockFile) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
            _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    OtherProcess(OtherProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    ~OtherProcess() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

  private:
    explicit OtherProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_;
};

// A window keeps one session per scanned source: they share the root's lock, each scan gets its
// own numbered folder in the registry as the other session left it, and a session that ends
// takes only its own folder and registry entry. Another program stays out until the last ends.
TEST(ScanLogLockTest, SessionsOfOneProcessShareTheRootWhileAnotherProcessIsKeptOut) {
    SessionRig rig;
    const fs::path lockFile = rig.root() / workflow::kScanLogLockName;
    const auto registered = [&] {
        const ScanLogRegistry registry(rig.root());
        std::vector<std::string> folders;
        for (const ResumeEntry& entry : registry.entries())
            folders.push_back(entry.logFolder);
        return folders;
    };
    auto fast = std::make_unique<ScanSession>();
    auto deep = std::make_unique<ScanSession>();
    // Both open before either scans: the second scan must see the number the first one took.
    ASSERT_TRUE(fast->Open(rig.Options(testing::FixtureImagePath("fat12"))).ok());
    ASSERT_TRUE(deep->Open(rig.Options(testing::FixtureImagePath("fat16"), true)).ok());
    ASSERT_TRUE(fast->Scan().ok());
    ASSERT_TRUE(deep->Scan().ok());
    const std::string fastFolder = fast->logFolder();
    const std::string deepFolder = deep->logFolder();
    EXPECT_NE(fastFolder, deepFolder);
    EXPECT_EQ(testing::LogFolders(rig.root()).size(), 2u);
    EXPECT_EQ(ScanLogRegistry(rig.root()).folderCounter(), 2u);
    EXPECT_EQ(registered(), std::vector<std::string>{deepFolder});
    EXPECT_FALSE(OtherProcess::CouldLock(lockFile));

    std::vector<FoundFile> foundFast;
    std::vector<FoundFile> foundDeep;
    EXPECT_EQ(fast->Search(testing::EveryTypeFilter(), &foundFast), 0);
    EXPECT_EQ(deep->Search(testing::EveryTypeFilter(), &foundDeep), 0);
    ExpectFindsEveryRecoverableFile(foundFast, "fat12");
    ExpectFindsEveryRecoverableFile(foundDeep, "fat16");

    fast.reset();
    EXPECT_FALSE(fs::exists(fastFolder));
    EXPECT_TRUE(fs::is_directory(deepFolder));
    EXPECT_EQ(registered(), std::vector<std::string>{deepFolder});
    EXPECT_FALSE(OtherProcess::CouldLock(lockFile));
    deep.reset();
    EXPECT_FALSE(fs::exists(deepFolder));
    EXPECT_TRUE(registered().empty());
    EXPECT_TRUE(OtherProcess::CouldLock(lockFile));
}

// While another program holds the root, a session waits (and may give up through its cancel
// check); once it has gone, the session opens.
TEST(ScanLogLockTest, ASessionWaitsWhileAnotherProcessHoldsTheRoot) {
    SessionRig rig;
    fs::create_directories(rig.root());
    const fs::path image = testing::FixtureImagePath("fat12");
    std::optional<OtherProcess> other =
        OtherProcess::HoldingTheLock(rig.root() / workflow::kScanLogLockName);
    bool waited = false;
    fs::path lockFile;
    workflow::SessionCallbacks impatient;
    impatient.notice = [&](const workflow::Notice& notice) {
        if (notice.kind == workflow::NoticeKind::kWaitingForLock) {
            waited = true;
            lockFile = notice.path;
        }
    };
    impatient.cancelled = [&] { return waited; };
    {
        ScanSession session(impatient);
        EXPECT_EQ(session.Open(rig.Options(image)).problem, OpenProblem::kCancelled);
        EXPECT_TRUE(waited);
        EXPECT_EQ(lockFile, rig.root() / workflow::kScanLogLockName);
    }
    other.reset();
    ScanSession session;
    EXPECT_TRUE(session.Open(rig.Options(image)).ok());
    EXPECT_TRUE(session.Scan().ok());
}

}  // namespace
}  // namespace torvane
