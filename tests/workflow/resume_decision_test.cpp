// A deep scan cancelled by its front end keeps its log for the next session on the unchanged
// source, which asks the front end's callback: continue it, start over, or cancel. Continued and
// restarted scans find what an uninterrupted one finds.
#include <gtest/gtest.h>

#include "disk/partitioned_image.h"
#include "results/scan_log_registry.h"
#include "support/fixture_manifest.h"
#include "workflow/session_rig.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::SessionRig;
using workflow::EarlierScan;
using workflow::Notice;
using workflow::NoticeKind;
using workflow::ResumeDecision;
using workflow::ScanProblem;
using workflow::ScanSession;

const char* const kImage = "fat16";

std::vector<std::string> RegisteredFolders(const fs::path& root) {
    std::vector<std::string> folders;
    const ScanLogRegistry registry(root);
    for (const ResumeEntry& entry : registry.entries())
        folders.push_back(entry.logFolder);
    return folders;
}

// Everything a deep scan of the image finds, uninterrupted.
std::vector<testing::FoundKey> ReferenceFinds() {
    SessionRig rig;
    ScanSession session;
    EXPECT_TRUE(session.Open(rig.Options(testing::FixtureImagePath(kImage), true)).ok());
    EXPECT_TRUE(session.Scan().ok());
    std::vector<FoundFile> found;
    EXPECT_EQ(session.Search(testing::EveryTypeFilter(), &found), 0);
    return testing::KeysOf(found);
}

// Cancels the deep sweep half way, as a user pressing Cancel would; returns the kept log folder.
std::string InterruptedDeepScan(const SessionRig& rig) {
    bool cancel = false;
    workflow::SessionCallbacks callbacks;
    callbacks.scanProgress = [&](const workflow::ScanProgress& step) {
        if (step.counting && step.done * 2 >= step.total)
            cancel = true;
    };
    callbacks.cancelled = [&] { return cancel; };
    ScanSession session(callbacks);
    EXPECT_TRUE(session.Open(rig.Options(testing::FixtureImagePath(kImage), true)).ok());
    const workflow::ScanResult result = session.Scan();
    EXPECT_EQ(result.problem, ScanProblem::kCancelled);
    EXPECT_TRUE(result.logKept);
    return session.logFolder();
}

// A session that answers the resume question with `decision` and records what it was told.
struct ResumingSession {
    explicit ResumingSession(ResumeDecision decision) : session(Callbacks(decision)) {}
    workflow::SessionCallbacks Callbacks(ResumeDecision decision) {
        workflow::SessionCallbacks callbacks;
        callbacks.decideResume = [this, decision](const EarlierScan& earlier) {
            asked.push_back(earlier);
            return decision;
        };
        callbacks.notice = [this](const Notice& notice) { notices.push_back(notice); };
        return callbacks;
    }
    std::vector<EarlierScan> asked;
    std::vector<Notice> notices;
    ScanSession session;  // last: its callbacks point at the members above
};

TEST(ResumeDecisionTest, TheFrontEndContinuesStartsOverOrCancelsAnInterruptedDeepScan) {
    const std::vector<testing::FoundKey> reference = ReferenceFinds();
    ASSERT_FALSE(reference.empty());
    for (const ResumeDecision decision :
         {ResumeDecision::kContinue, ResumeDecision::kStartOver, ResumeDecision::kCancel}) {
        SCOPED_TRACE(static_cast<int>(decision));
        SessionRig rig;
        const std::string earlier = InterruptedDeepScan(rig);
        ASSERT_FALSE(earlier.empty());
        EXPECT_TRUE(fs::is_directory(earlier));
        EXPECT_EQ(RegisteredFolders(rig.root()), std::vector<std::string>{earlier});

        {
            ResumingSession resuming(decision);
            ScanSession& session = resuming.session;
            ASSERT_TRUE(session.Open(rig.Options(testing::FixtureImagePath(kImage), true)).ok());
            const workflow::ScanResult result = session.Scan();
            ASSERT_EQ(resuming.asked.size(), 1u);
            EXPECT_FALSE(resuming.asked[0].finished);
            EXPECT_EQ(resuming.asked[0].logFolder, earlier);
            if (decision == ResumeDecision::kCancel) {
                // Neither continued nor deleted: the next session is asked again.
                EXPECT_EQ(result.problem, ScanProblem::kCancelled);
                EXPECT_FALSE(result.logKept);
                EXPECT_TRUE(resuming.notices.empty());
            } else {
                ASSERT_TRUE(result.ok());
                ASSERT_EQ(resuming.notices.size(), 1u);
                const Notice& notice = resuming.notices[0];
                EXPECT_EQ(notice.folder, earlier);
                std::vector<FoundFile> found;
                ASSERT_EQ(session.Search(testing::EveryTypeFilter(), &found), 0);
                EXPECT_EQ(testing::KeysOf(found), reference);
                if (decision == ResumeDecision::kContinue) {
                    EXPECT_EQ(notice.kind, NoticeKind::kEarlierScanContinued);
                    EXPECT_EQ(session.logFolder(), earlier);
                } else {
                    EXPECT_EQ(notice.kind, NoticeKind::kEarlierScanDiscarded);
                    EXPECT_NE(session.logFolder(), earlier);
                    EXPECT_FALSE(fs::exists(earlier));
                }
            }
        }
        // Once the session ends, its scan (continued or new) and its registry entry are gone.
        if (decision != ResumeDecision::kCancel) {
            EXPECT_TRUE(testing::LogFolders(rig.root()).empty());
            EXPECT_TRUE(RegisteredFolders(rig.root()).empty());
        } else {
            EXPECT_TRUE(fs::is_directory(earlier));
            EXPECT_EQ(RegisteredFolders(rig.root()), std::vector<std::string>{earlier});
        }
    }
}

TEST(ResumeDecisionTest, AKeptFinishedDeepScanIsOfferedAsFinished) {
    SessionRig rig;
    const fs::path image = testing::FixtureImagePath(kImage);
    std::string kept;
    std::vector<testing::FoundKey> first;
    {
        ScanSession session;
        ASSERT_TRUE(session.Open(rig.Options(image, true)).ok());
        ASSERT_TRUE(session.Scan().ok());
        std::vector<FoundFile> found;
        ASSERT_EQ(session.Search(testing::EveryTypeFilter(), &found), 0);
        first = testing::KeysOf(found);
        kept = session.logFolder();
        session.KeepLogFolder();
    }
    ResumingSession resuming(ResumeDecision::kContinue);
    ASSERT_TRUE(resuming.session.Open(rig.Options(image, true)).ok());
    ASSERT_TRUE(resuming.session.Scan().ok());
    ASSERT_EQ(resuming.asked.size(), 1u);
    EXPECT_TRUE(resuming.asked[0].finished);
    EXPECT_EQ(resuming.asked[0].logFolder, kept);
    ASSERT_EQ(resuming.notices.size(), 1u);
    EXPECT_TRUE(resuming.notices[0].finished);
    std::vector<FoundFile> found;
    ASSERT_EQ(resuming.session.Search(testing::EveryTypeFilter(), &found), 0);
    EXPECT_EQ(testing::KeysOf(found), first);
}

// A source cut short during the scan fails it, also when it is a partition of a whole-disk
// image and the image file is cut. A deep scan's log, with what it had registered, stays like
// that of an interrupted scan after the session ends.
TEST(ResumeDecisionTest, AScanWhoseSourceShrinksFailsAndADeepOneKeepsItsLog) {
    testing::TempDir scratch;
    const fs::path disk = testing::MakePartitionedImage(scratch.path());
    ASSERT_FALSE(disk.empty()) << "sfdisk, mkfs.fat or mkntfs failed";
    for (const bool partition : {false, true}) {
        for (const bool deep : {true, false}) {
            SCOPED_TRACE(std::string(partition ? "partition " : "image ") +
                         (deep ? "deep" : "fast"));
            SessionRig rig;
            const fs::path image = rig.temp / "shrinking.img";
            fs::copy_file(partition ? disk : testing::FixtureImagePath(kImage), image);
            std::string folder;
            {
                bool cut = false;
                workflow::SessionCallbacks callbacks;
                callbacks.scanProgress = [&](const workflow::ScanProgress& step) {
                    if ((!deep || (step.counting && step.done * 4 >= step.total)) && !cut) {
                        fs::resize_file(image, fs::file_size(image) / 2);
                        cut = true;
                    }
                };
                ScanSession session(callbacks);
                const fs::path source = partition ? fs::path(image.string() + "@1") : image;
                ASSERT_TRUE(session.Open(rig.Options(source, deep)).ok());
                const workflow::ScanResult result = session.Scan();
                EXPECT_TRUE(cut);
                EXPECT_EQ(result.problem, ScanProblem::kScanFailed);
                EXPECT_EQ(result.code, err::kMediaChanged);
                EXPECT_EQ(result.logKept, deep);
                folder = session.logFolder();
            }
            ASSERT_FALSE(folder.empty());
            EXPECT_EQ(fs::is_directory(folder), deep);
            EXPECT_EQ(RegisteredFolders(rig.root()),
                      deep ? std::vector<std::string>{folder} : std::vector<std::string>{});
        }
    }
}

}  // namespace
}  // namespace torvane
