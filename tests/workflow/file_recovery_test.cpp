// Recovery of a list of found files as a front end asks for it: one outcome per file, the good
// files byte for byte in their category folders beside a file that fails, a cancel in the middle
// of a copy that leaves no partial file, and the recovery folder made or refused with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "disk/sector_source.h"
#include "engine/target_path.h"
#include "platform/path.h"
#include "support/fixture_manifest.h"
#include "workflow/file_recovery.h"
#include "workflow/found_file_list.h"
#include "workflow/recovery_folder.h"
#include "workflow/session_rig.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::SessionRig;
using workflow::FileOutcome;
using workflow::FileResult;

// The image's files, found by a fast scan, in the order recovery writes them.
struct FoundOnImage {
    explicit FoundOnImage(const SessionRig& rig, std::string_view image) {
        workflow::FoundFileList list;
        opened = session.Open(rig.Options(testing::FixtureImagePath(image))).ok() &&
                 session.Scan().ok() && session.Search(testing::EveryTypeFilter(), &list) == 0;
        list.OrderByType();
        opened = opened && list.ReadAll(&found) == 0;
        for (const FoundFile& record : found)
            files.push_back(&record);
    }
    const FoundFile* Named(std::string_view name) const {
        for (const FoundFile* file : files) {
            if (file->Name() == name)
                return file;
        }
        return nullptr;
    }
    workflow::ScanSession session;
    bool opened = false;
    std::vector<FoundFile> found;
    std::vector<const FoundFile*> files;
};

std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    return files;
}

TEST(FileRecoveryTest, RecoversTheGoodFilesBesideOneThatCannotBeRead) {
    SessionRig rig;
    FoundOnImage image(rig, "fat16");
    ASSERT_TRUE(image.opened);
    // A record whose first cluster lies past the volume: its data cannot be read.
    const FoundFile* photo = image.Named("deleted photo.jpg");
    ASSERT_NE(photo, nullptr);
    FoundFile broken = *photo;
    broken.locator = 0x0FFFFFF0;
    std::vector<const FoundFile*> files = image.files;
    std::replace(files.begin(), files.end(), photo, static_cast<const FoundFile*>(&broken));

    const fs::path folder = workflow::RecoveryFolderPath(rig.temp / "out/");
    ASSERT_TRUE(workflow::PrepareRecoveryFolder(image.session.source(), folder, false,
                                                image.session.scanLogRoot())
                    .ok());
    std::vector<FileOutcome> outcomes;
    std::vector<size_t> started;
    workflow::RecoveryCallbacks callbacks;
    callbacks.progress = [&](const workflow::FileProgress& progress) {
        EXPECT_EQ(progress.total, files.size());
        EXPECT_EQ(progress.file, files[progress.index]);
        if (started.empty() || started.back() != progress.index)
            started.push_back(progress.index);
    };
    callbacks.outcome = [&](const FileOutcome& outcome) { outcomes.push_back(outcome); };
    const workflow::RecoverySummary summary =
        workflow::RecoverFiles(image.session.engine(), files, folder, callbacks);

    EXPECT_EQ(summary.total, files.size());
    EXPECT_EQ(summary.recovered, files.size() - 1);
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_FALSE(summary.cancelled);
    ASSERT_EQ(outcomes.size(), files.size());
    ASSERT_EQ(started.size(), files.size());
    std::multiset<std::string> recoveredHashes;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const FileOutcome& outcome = outcomes[i];
        SCOPED_TRACE(outcome.target.string());
        EXPECT_EQ(outcome.index, i);
        EXPECT_EQ(started[i], i);
        EXPECT_EQ(outcome.file, files[i]);
        EXPECT_EQ(outcome.target.parent_path(),
                  folder / std::string(CategoryFolder(outcome.file->Name())));
        if (outcome.file == &broken) {
            EXPECT_EQ(outcome.result, FileResult::kFailed);
            EXPECT_EQ(outcome.code, err::kHandleEof);
            continue;
        }
        EXPECT_EQ(outcome.result, FileResult::kRecovered);
        EXPECT_EQ(outcome.code, err::kSuccess);
        ASSERT_TRUE(fs::is_regular_file(outcome.target));
        recoveredHashes.insert(testing::Sha256OfFile(outcome.target));
    }
    // Every deleted file whose clusters were left alone is there byte for byte, the broken one
    // aside.
    for (const testing::PlantedFile& planted :
         testing::ReadManifest(testing::FixtureManifestPath("fat16"))) {
        if (!planted.deleted || planted.isFolder || planted.reused ||
            fs::path(planted.path).filename() == "deleted photo.jpg")
            continue;
        EXPECT_EQ(recoveredHashes.count(planted.sha256), 1u) << planted.path;
    }
    // Nothing was written outside the category folders.
    for (const fs::path& file : FilesBelow(folder))
        EXPECT_EQ(file.parent_path().parent_path(), folder) << file;
}

TEST(FileRecoveryTest, ACancelInTheMiddleOfACopyDeletesItsPartialFileAndStops) {
    SessionRig rig;
    FoundOnImage image(rig, "ntfs512");
    ASSERT_TRUE(image.opened);
    // Copied in pieces of 64 KiB, with a progress call after each.
    const FoundFile* large = image.Named("deleted holiday.jpg");
    ASSERT_NE(large, nullptr);
    ASSERT_GT(large->size, 3 * kReadPieceBytes);
    std::vector<const FoundFile*> files = {large, image.files.front(), image.files.back()};

    const fs::path folder = workflow::RecoveryFolderPath(rig.temp / "out");
    ASSERT_TRUE(workflow::PrepareRecoveryFolder(image.session.source(), folder, false,
                                                image.session.scanLogRoot())
                    .ok());
    std::vector<int> percents;
    std::vector<FileOutcome> outcomes;
    workflow::RecoveryCallbacks callbacks;
    // Before the copy, then after its first piece; the cancel comes at the second piece.
    callbacks.progress = [&](const workflow::FileProgress& progress) {
        percents.push_back(progress.percent);
    };
    callbacks.cancelled = [&] { return percents.size() >= 2; };
    callbacks.outcome = [&](const FileOutcome& outcome) { outcomes.push_back(outcome); };
    const workflow::RecoverySummary summary =
        workflow::RecoverFiles(image.session.engine(), files, folder, callbacks);

    EXPECT_TRUE(summary.cancelled);
    ASSERT_EQ(percents.size(), 2u);
    EXPECT_EQ(percents[0], 0);
    EXPECT_GT(percents[1], 0);
    EXPECT_LT(percents[1], 100);
    EXPECT_EQ(summary.recovered, 0u);
    EXPECT_EQ(summary.failed, 0u);
    ASSERT_EQ(outcomes.size(), 1u);
    const FileOutcome& outcome = outcomes[0];
    EXPECT_EQ(outcome.file, large);
    EXPECT_EQ(outcome.result, FileResult::kCancelled);
    EXPECT_EQ(outcome.code, RESULT_CANCELLED);
    EXPECT_TRUE(outcome.incomplete);
    EXPECT_TRUE(outcome.partialDeleted);
    EXPECT_EQ(outcome.target, folder / "photo" / "deleted holiday.jpg");
    EXPECT_TRUE(FilesBelow(folder).empty());
}

// Recovering the list a search gave, its records read from the scan log in pieces, writes what
// recovering the records themselves writes, file by file in the same order; a reference the log
// does not hold ends the recovery there with the read's error.
TEST(FileRecoveryTest, TheListOfASearchRecoversLikeItsRecords) {
    SessionRig rig;
    FoundOnImage image(rig, "fat32");
    ASSERT_TRUE(image.opened);
    workflow::FoundFileList list;
    ASSERT_EQ(image.session.Search(testing::EveryTypeFilter(), &list), 0);
    list.OrderByType();

    const auto recover = [&](const auto& files, const fs::path& folder) {
        EXPECT_TRUE(workflow::PrepareRecoveryFolder(image.session.source(), folder, false,
                                                    image.session.scanLogRoot())
                        .ok());
        std::vector<std::tuple<size_t, fs::path, FileResult, std::string>> written;
        workflow::RecoveryCallbacks callbacks;
        callbacks.outcome = [&](const FileOutcome& outcome) {
            written.emplace_back(outcome.index, outcome.target.lexically_relative(folder),
                                 outcome.result, testing::Sha256OfFile(outcome.target));
        };
        const workflow::RecoverySummary summary =
            workflow::RecoverFiles(image.session.engine(), files, folder, callbacks);
        EXPECT_EQ(summary.readError, err::kSuccess);
        EXPECT_EQ(summary.recovered, files.size());
        return written;
    };
    const auto fromList = recover(list, rig.temp / "list");
    EXPECT_EQ(fromList, recover(image.files, rig.temp / "records"));
    EXPECT_EQ(fromList.size(), image.files.size());

    IFoundRefSearch* search = FoundRefSearchOf(&image.session.engine());
    ASSERT_NE(search, nullptr);
    FoundRefs refs;
    ASSERT_EQ(search->FindRefsByType(testing::EveryTypeFilter(), &refs), 0);
    std::vector<FoundRef> broken(refs.Refs().begin(), refs.Refs().end());
    ASSERT_GT(broken.size(), 2u);
    broken[1].recordNumber = static_cast<uint32_t>(image.session.engine().GetItemCount() + 1);
    FoundRefs withBroken;
    withBroken.Assign(broken, {refs.Groups().begin(), refs.Groups().end()});
    const workflow::FoundFileList brokenList(*search, std::move(withBroken));
    const fs::path folder = rig.temp / "broken";
    ASSERT_TRUE(workflow::PrepareRecoveryFolder(image.session.source(), folder, false,
                                                image.session.scanLogRoot())
                    .ok());
    const workflow::RecoverySummary summary =
        workflow::RecoverFiles(image.session.engine(), brokenList, folder, {});
    EXPECT_EQ(summary.readError, err::kReadFault);
    EXPECT_EQ(summary.recovered, 1u);
    EXPECT_EQ(summary.total, broken.size());
}

// Many deleted files of one name (a camera's, say) each get the next free number, the names
// already in the folder skipped; probing every number from 1 for each file made this take minutes.
TEST(FileRecoveryTest, TwentyThousandFilesOfOneNameAllGetTheirOwnNumber) {
    SessionRig rig;
    FoundOnImage image(rig, "fat16");
    ASSERT_TRUE(image.opened);
    const FoundFile* smallest = nullptr;
    for (const FoundFile* file : image.files) {
        if (!file->isFolder && file->size > 0 && (!smallest || file->size < smallest->size))
            smallest = file;
    }
    ASSERT_NE(smallest, nullptr);
    constexpr size_t kCopies = 20000;
    const std::vector<const FoundFile*> files(kCopies, smallest);

    const fs::path folder = workflow::RecoveryFolderPath(rig.temp / "out");
    ASSERT_TRUE(workflow::PrepareRecoveryFolder(image.session.source(), folder, false,
                                                image.session.scanLogRoot())
                    .ok());
    const fs::path category = folder / std::string(CategoryFolder(smallest->Name()));
    const std::string name = TargetFileName(smallest->Name());
    const fs::path stem = fs::path(name).stem();
    const std::string extension = fs::path(name).extension().string();
    const auto numbered = [&](size_t n) {
        return n == 0 ? name : stem.string() + "(" + std::to_string(n) + ")" + extension;
    };
    fs::create_directories(category);
    for (const size_t present : {0, 1, 3})
        std::ofstream(category / numbered(present)) << "already there";

    std::vector<fs::path> targets;
    workflow::RecoveryCallbacks callbacks;
    callbacks.outcome = [&](const FileOutcome& outcome) {
        EXPECT_EQ(outcome.result, FileResult::kRecovered) << outcome.target;
        targets.push_back(outcome.target);
    };
    const workflow::RecoverySummary summary =
        workflow::RecoverFiles(image.session.engine(), files, folder, callbacks);
    EXPECT_EQ(summary.recovered, kCopies);
    EXPECT_EQ(summary.failed, 0u);
    ASSERT_EQ(targets.size(), kCopies);
    // 2, 4, 5, ..., 20002: the gap first, then on past the names on disk.
    EXPECT_EQ(targets.front(), category / numbered(2));
    for (size_t i = 1; i < kCopies; ++i)
        ASSERT_EQ(targets[i], category / numbered(i + 3)) << i;
    EXPECT_EQ(std::distance(fs::directory_iterator(category), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(kCopies + 3));
    const std::string hash = testing::Sha256OfFile(targets.front());
    EXPECT_EQ(testing::Sha256OfFile(targets.back()), hash);
    EXPECT_EQ(fs::file_size(category / numbered(1)), std::string("already there").size());
}

// A category folder that is a symbolic link is not followed: its files fail one by one saying so,
// nothing lands where the link points, and the other categories are recovered as usual. The
// chosen folder may itself be a link.
TEST(FileRecoveryTest, ACategoryFolderThatIsALinkIsRefusedFileByFile) {
    SessionRig rig;
    FoundOnImage image(rig, "fat16");
    ASSERT_TRUE(image.opened);
    const fs::path real = rig.temp / "real";
    const fs::path elsewhere = rig.temp / "elsewhere";
    fs::create_directories(real);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, real / "document");
    fs::create_directory_symlink(real, rig.temp / "chosen");
    const fs::path folder = workflow::RecoveryFolderPath(rig.temp / "chosen");
    ASSERT_TRUE(workflow::PrepareRecoveryFolder(image.session.source(), folder, false,
                                                image.session.scanLogRoot())
                    .ok());

    std::vector<FileOutcome> outcomes;
    workflow::RecoveryCallbacks callbacks;
    callbacks.outcome = [&](const FileOutcome& outcome) { outcomes.push_back(outcome); };
    const workflow::RecoverySummary summary =
        workflow::RecoverFiles(image.session.engine(), image.files, folder, callbacks);

    ASSERT_EQ(outcomes.size(), image.files.size());
    size_t documents = 0;
    for (const FileOutcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.file->Name());
        if (CategoryFolder(outcome.file->Name()) == "document") {
            ++documents;
            EXPECT_EQ(outcome.result, FileResult::kLinkRefused);
            EXPECT_EQ(outcome.code, err::kAccessDenied);
            EXPECT_EQ(outcome.target.parent_path(), folder / "document");
        } else {
            EXPECT_EQ(outcome.result, FileResult::kRecovered);
            EXPECT_TRUE(fs::is_regular_file(outcome.target));
        }
    }
    EXPECT_GT(documents, 0u);
    EXPECT_EQ(summary.failed, documents);
    EXPECT_EQ(summary.recovered, image.files.size() - documents);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(RecoveryFolderTest, IsMadeWithItsParentsOrSaysWhatStandsInTheWay) {
    struct PathCase {
        fs::path given;
        fs::path expected;
    };
    for (const PathCase& c :
         std::vector<PathCase>{{"/a/b/", "/a/b"}, {"/a/./c/../b//", "/a/b"}, {"/", "/"}}) {
        EXPECT_EQ(workflow::RecoveryFolderPath(c.given), c.expected) << c.given;
    }

    testing::TempDir temp;
    const SourceDevice image;  // an image file: its own volume is not checked
    const fs::path nested = temp / "one/two/three";
    const fs::path logs = temp / "ScanLog";
    EXPECT_TRUE(workflow::PrepareRecoveryFolder(image, nested, false, logs).ok());
    EXPECT_TRUE(fs::is_directory(nested));

    std::ofstream(temp / "file") << "x";
    const workflow::RecoveryFolderCheck check =
        workflow::PrepareRecoveryFolder(image, temp / "file/below", false, logs);
    EXPECT_EQ(check.problem, workflow::RecoveryFolderProblem::kCannotCreate);
    EXPECT_NE(check.code, err::kSuccess);
    EXPECT_EQ(check.inTheWay, temp / "file");
}

// The scan-log folder is deleted with its logs: a recovery folder there, however it is reached,
// would lose the recovered files with them. A folder beside it, or holding it, is fine.
TEST(RecoveryFolderTest, AFolderInsideTheScanLogFolderIsRefused) {
    testing::TempDir temp;
    const SourceDevice image;
    const fs::path logs = temp / "ScanLog";
    fs::create_directories(logs / "20270103");
    fs::create_symlink(logs, temp / "logs-link");
    struct Case {
        fs::path folder;
        bool refused;
    };
    const Case cases[] = {
        {logs, true},
        {logs / "out", true},
        {logs / "20270103/recovered/deeper", true},
        {temp / "logs-link/out", true},
        {temp / "ScanLog/../ScanLog/x", true},
        {temp / "ScanLogs", false},
        {temp / "out", false},
        {temp.path(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const workflow::RecoveryFolderCheck check =
            workflow::PrepareRecoveryFolder(image, c.folder, false, logs);
        EXPECT_EQ(check.problem, c.refused ? workflow::RecoveryFolderProblem::kInsideScanLogs
                                           : workflow::RecoveryFolderProblem::kNone);
    }
    // A refused folder is not made.
    EXPECT_FALSE(fs::exists(logs / "20270103/recovered"));
}

}  // namespace
}  // namespace torvane
