// Where engines write what they recover: target folders and files, the folder-tree walk and the
// preview destinations and extraction.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/ext_recovery.h"
#include "engine/folder_recovery.h"
#include "engine/preview_extraction.h"
#include "engine/preview_output.h"
#include "engine/recovery_target.h"
#include "engine/recovery_target_beneath.h"
#include "engine/target_path.h"
#include "platform/path.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string, so
// comparing with non-empty expected text also fails when the file is missing.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on. An existing file is replaced.
void WriteAll(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Views the text without copying it, so the text must outlive the span. The string literals passed
// here do.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(RecoveryTarget, WritesFromTheStartAndCutsAnOlderLongerFile) {
    testing::TempDir dir;
    const fs::path target = dir / "a.txt";
    WriteAll(target, "an older and much longer file");
    RecoveryTarget file;
    ASSERT_EQ(file.Open(target), 0);
    ASSERT_EQ(file.Write(Bytes("new ")), 0);
    ASSERT_EQ(file.Write(Bytes("data")), 0);
    EXPECT_EQ(file.Written(), 8u);
    ASSERT_EQ(file.Close(), 0);
    // The old text has 29 bytes. Had it merely been overwritten in place, its last 21 bytes would
    // still follow "new data".
    EXPECT_EQ(ReadAll(target), "new data");
}

TEST(RecoveryTarget, FolderTreesAreMadeOnceAndAFileInTheWayFails) {
    testing::TempDir dir;
    EXPECT_EQ(CreateFolderTree(dir / "a/b/c"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    // Asking again for an existing tree counts as success, unlike the two calls below, where a
    // regular file stands first at the end of the path and then in the middle of it.
    EXPECT_EQ(CreateFolderTree(dir / "a/b/c"), 0);
    WriteAll(dir / "file", "x");
    EXPECT_NE(CreateFolderTree(dir / "file"), 0);
    EXPECT_NE(CreateFolderTree(dir / "file/below"), 0);
}

TEST(UniqueTargetPath, NumbersTakenNamesBeforeTheExtension) {
    testing::TempDir dir;
    // A free name comes back unchanged. The lookup creates nothing, so the test occupies the
    // returned name itself before asking again, and the number moves on by one.
    EXPECT_EQ(UniqueTargetPath(dir / "a.jpg"), dir / "a.jpg");
    WriteAll(dir / "a.jpg", "1");
    EXPECT_EQ(UniqueTargetPath(dir / "a.jpg"), dir / "a(1).jpg");
    WriteAll(dir / "a(1).jpg", "2");
    EXPECT_EQ(UniqueTargetPath(dir / "a.jpg"), dir / "a(2).jpg");
    fs::create_directory(dir / "folder");
    // Folders take names just as files do. Without an extension the number goes at the end, and
    // the leading dot of ".hidden" below does not start an extension either.
    EXPECT_EQ(UniqueTargetPath(dir / "folder"), dir / "folder(1)");
    WriteAll(dir / ".hidden", "3");
    EXPECT_EQ(UniqueTargetPath(dir / ".hidden"), dir / ".hidden(1)");
    // A 255-byte name keeps its extension and loses the end of its base instead.
    const std::string longName = std::string(251, 'x') + ".txt";
    WriteAll(dir / longName, "4");
    // 251 + 4 bytes already make 255. "(1)" needs 3 more, so the base shrinks to 248: 248 + 3 + 4
    // = 255.
    EXPECT_EQ(UniqueTargetPath(dir / longName), dir / (std::string(248, 'x') + "(1).txt"));
    // An extension that leaves no room for the number is cut like the rest of the name.
    const std::string longExtension = "a." + std::string(253, 'x');
    WriteAll(dir / longExtension, "5");
    // Here the cut falls at the end of the whole name: 2 + 250 + 3 = 255.
    EXPECT_EQ(UniqueTargetPath(dir / longExtension), dir / ("a." + std::string(250, 'x') + "(1)"));
}

// A run's namer gives the names probing from 1 would give, names on disk with gaps between them
// skipped, without probing again for each file; a name that appears after the listing makes the
// exclusive create move on to the next number instead of replacing it.
TEST(TargetNamer, FollowsTheProbingSequenceAndNeverReplacesAFileThatAppeared) {
    testing::TempDir namedDir;
    testing::TempDir probedDir;
    for (const fs::path& dir : {namedDir.path(), probedDir.path()}) {
        for (const char* present : {"a.jpg", "a(1).jpg", "a(3).jpg", "a(4).jpg", "b(1).jpg"})
            WriteAll(dir / present, "on disk");
        fs::create_directory(dir / "folder");
    }
    TargetNamer namer;
    const std::vector<std::string> wanted = {
        "a.jpg",
        "a.jpg",
        "a.jpg",
        "b.jpg",
        "b.jpg",
        "b.jpg",
        "a(6).jpg",  // taken by the third "a.jpg" just before
        "folder",
        "a.jpg",
        std::string(251, 'x') + ".txt",
        std::string(251, 'x') + ".txt",
    };
    std::vector<std::string> given;
    for (const std::string& name : wanted) {
        const fs::path named = namer.Next(namedDir / name);
        const fs::path probed = UniqueTargetPath(probedDir / name);
        ASSERT_FALSE(named.empty()) << name;
        EXPECT_EQ(named.filename(), probed.filename()) << name;
        WriteAll(named, name);
        WriteAll(probed, name);
        given.push_back(named.filename().string());
    }
    EXPECT_EQ(given[0], "a(2).jpg");
    EXPECT_EQ(given[1], "a(5).jpg");
    EXPECT_EQ(given[2], "a(6).jpg");
    EXPECT_EQ(given[3], "b.jpg");
    EXPECT_EQ(given[4], "b(2).jpg");
    EXPECT_EQ(given[6], "a(6)(1).jpg");
    EXPECT_EQ(given[7], "folder(1)");
    EXPECT_EQ(given[8], "a(7).jpg");
    EXPECT_EQ(given[10], std::string(248, 'x') + "(1).txt");
    // A folder that does not exist yet holds nothing.
    EXPECT_EQ(namer.Next(namedDir / "new/c.txt"), namedDir / "new/c.txt");

    // Written by someone else after the listing: passed over, kept as it was.
    WriteAll(namedDir / "a(8).jpg", "appeared");
    const ReservedTarget reserved = ReserveFreeName(namer, namedDir / "a.jpg", false);
    EXPECT_EQ(reserved.code, err::kSuccess);
    EXPECT_EQ(reserved.path, namedDir / "a(9).jpg");
    EXPECT_EQ(ReadAll(namedDir / "a(8).jpg"), "appeared");
    EXPECT_TRUE(fs::is_regular_file(reserved.path));
}

// Below a scope's folder nothing follows a symbolic link, with openat2 and with the openat walk
// older kernels use: a link on the way or at the end is refused and nothing reaches its target;
// the folder itself may be a link.
TEST(RecoveryFolderScope, RefusesEveryLinkBelowTheFolderAndNothingElse) {
    testing::TempDir dir;
    const fs::path root = dir / "root";
    const fs::path outside = dir / "outside";
    fs::create_directories(root / "real");
    fs::create_directories(outside);
    WriteAll(outside / "file", "keep");
    WriteAll(root / "file", "plain");
    fs::create_directory_symlink(outside, root / "linkdir");
    fs::create_symlink(outside / "file", root / "real/linkfile");
    fs::create_symlink(outside / "missing", root / "real/dangling");
    fs::create_directory_symlink(root, dir / "chosen");

    struct Case {
        const char* relative;
        bool linkRefused;
        bool opens;
    };
    const Case cases[] = {
        {"real/new.txt", false, true},       {"linkdir/new.txt", true, false},
        {"real/linkfile", true, false},      {"real/dangling", true, false},
        {"../outside/new.txt", true, false}, {"file/below", false, false},
    };
    using OpenFn = BeneathResult (*)(int, const fs::path&, int, mode_t, int*);
    for (const OpenFn open : {&OpenBeneath, &OpenBeneathByWalk}) {
        const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(rootFd, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.relative);
            int fd = -1;
            const BeneathResult result = open(rootFd, c.relative, O_RDWR | O_CREAT, 0644, &fd);
            EXPECT_EQ(result.linkRefused, c.linkRefused);
            EXPECT_EQ(fd >= 0, c.opens);
            EXPECT_EQ(result.code == err::kSuccess, c.opens);
            if (c.linkRefused) {
                EXPECT_EQ(result.code, err::kAccessDenied);
            }
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_TRUE(MakeFoldersBeneath(rootFd, "real/a/b").code == err::kSuccess);
        EXPECT_TRUE(MakeFoldersBeneath(rootFd, "linkdir/a").linkRefused);
        EXPECT_TRUE(MakeFoldersBeneath(rootFd, "real/linkfile").linkRefused);
        ::close(rootFd);
    }
    EXPECT_TRUE(fs::is_directory(root / "real/a/b"));

    // Through the scope, as recovery writes: the chosen folder is a link, a category below it is
    // one too.
    fs::create_directory_symlink(outside, root / "document");
    {
        const RecoveryFolderScope scope(dir / "chosen");
        ASSERT_EQ(scope.code(), err::kSuccess);
        EXPECT_EQ(CreateFolderTree(dir / "chosen/photo"), err::kSuccess);
        RecoveryTarget photo;
        EXPECT_EQ(photo.Open(dir / "chosen/photo/a.jpg"), err::kSuccess);
        EXPECT_EQ(photo.Close(), err::kSuccess);
        bool linkRefused = false;
        EXPECT_EQ(CreateFolderTree(dir / "chosen/document", &linkRefused), err::kAccessDenied);
        EXPECT_TRUE(linkRefused);
        RecoveryTarget document;
        EXPECT_EQ(document.Open(dir / "chosen/document/a.txt"), err::kAccessDenied);
        EXPECT_EQ(ReserveTarget(dir / "chosen/document/b.txt", false, &linkRefused),
                  err::kAccessDenied);
        EXPECT_TRUE(linkRefused);
        EXPECT_EQ(ReserveTarget(dir / "chosen/document/c", true, &linkRefused), err::kAccessDenied);
        EXPECT_TRUE(linkRefused);
    }
    EXPECT_TRUE(fs::is_regular_file(root / "photo/a.jpg"));
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(outside))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"file"});
    EXPECT_EQ(ReadAll(outside / "file"), "keep");
}

// An engine whose listings come from a small in-memory tree, to drive the folder walk. Every
// file's data is its own name.
class TreeEngine : public CFastExtRecovery {
  public:
    // Files the record under its parent's locator, in call order, and also returns a copy, so that
    // a test can hand a single record to RecoverItem without any listing.
    FoundFile Add(uint32_t parent, uint32_t id, std::string_view name, bool folder) {
        FoundFile record;
        record.locator = id;
        record.isFolder = folder ? 1 : 0;
        record.SetName(name);
        children_[parent].push_back(record);
        return record;
    }
    ErrorCode ListChildren(const FoundFile* folder, int depth,
                           std::vector<FoundFile>* out) override {
        // Notes the depth the walk passed in, for the test to check afterwards. A folder without
        // registered children gets an empty list, because the map creates one on first access.
        depths_[folder->locator] = depth;
        *out = children_[folder->locator];
        return 0;
    }
    // Depth by folder locator. Reading a folder that was not listed gives 0, which matches none of
    // the expected depths.
    std::map<uint32_t, int> depths_;

  private:
    std::map<uint32_t, std::vector<FoundFile>> children_;
};

struct CopiedFiles {
    std::vector<std::string> targets;
    int cancelAt = -1;
    ErrorCode operator()(const FoundFile& file, const fs::path& target) {
        targets.push_back(target.string());
        if (static_cast<int>(targets.size()) == cancelAt)
            return RESULT_CANCELLED;
        RecoveryTarget out;
        if (ErrorCode code = out.Open(target))
            return code;
        if (ErrorCode code = out.Write(Bytes(file.Name())))
            return code;
        return out.Close();
    }
};

TEST(FolderRecovery, CopiesTheTreeBreadthFirstWithDepthsAndDistinctSafeNames) {
    testing::TempDir dir;
    TreeEngine engine;
    FoundFile top;
    top.locator = 10;
    top.isFolder = 1;
    top.SetName("A");
    engine.Add(10, 11, "!EADME.TXT", false);
    engine.Add(10, 12, "!EADME.TXT", false);  // two deleted short names that now collide
    engine.Add(10, 13, "B", true);
    engine.Add(10, 14, "../escape", false);
    engine.Add(13, 15, "inner.txt", false);
    // Has no children, yet must still become a folder on disk and be listed once, at depth 3.
    engine.Add(13, 16, "..", true);
    // A backslash is an ordinary character of a name here: the folder is one level deeper.
    engine.Add(10, 17, "x\\y", true);
    engine.Add(17, 18, "deep.txt", false);
    // Found names reach 259 bytes; a file system takes 255.
    engine.Add(10, 19, std::string(254, 'x') + ".txt", false);

    const fs::path out = dir / "out";
    CopiedFiles copied;
    const fs::path target = out / "A";
    // Gives the walk the separator count of the output folder, so the depths below start at 1 for
    // "A" however deep the temporary folder lies.
    const int outputSeparators = CountSeparators(out.string());
    EXPECT_EQ(RecoverItem(engine, &top, target, outputSeparators, std::ref(copied)), 0);

    EXPECT_EQ(ReadAll(target / "!EADME.TXT"), "!EADME.TXT");
    // Both colliding files hold the same text, so it is the existence of the numbered one that
    // shows the second did not overwrite the first.
    EXPECT_TRUE(fs::exists(target / "!EADME(1).TXT"));
    EXPECT_EQ(ReadAll(target / ".._escape"), "../escape");
    EXPECT_EQ(ReadAll(target / "B/inner.txt"), "inner.txt");
    EXPECT_TRUE(fs::is_directory(target / "B/_.."));
    // "../escape" taken literally below "A" would land here.
    EXPECT_FALSE(fs::exists(out / "escape"));
    EXPECT_EQ(engine.depths_[10], 1);
    EXPECT_EQ(engine.depths_[13], 2);
    EXPECT_EQ(engine.depths_[16], 3);
    EXPECT_EQ(engine.depths_[17], 2);
    // The found name has 254 + 4 = 258 bytes, so its base loses 3 to fit into 255. The content
    // still holds the uncut name.
    EXPECT_EQ(ReadAll(target / (std::string(251, 'x') + ".txt")), std::string(254, 'x') + ".txt");
    for (const std::string& path : copied.targets)
        EXPECT_TRUE(IsWithinFolder(target, path)) << path;
}

TEST(FolderRecovery, CancellationEndsTheWalkAndAFileMakesItsFolders) {
    testing::TempDir dir;
    TreeEngine engine;
    FoundFile top;
    top.locator = 1;
    top.isFolder = 1;
    engine.Add(1, 2, "one", false);
    engine.Add(1, 3, "two", false);
    engine.Add(1, 4, "three", false);
    CopiedFiles copied;
    copied.cancelAt = 2;
    EXPECT_EQ(RecoverItem(engine, &top, dir / "t", 0, std::ref(copied)), RESULT_CANCELLED);
    // The second call cancelled, so "three" was not offered, while "one", finished earlier, stays
    // on disk.
    EXPECT_EQ(copied.targets.size(), 2u);
    EXPECT_TRUE(fs::exists(dir / "t/one"));

    // Parent 9 is just a place to store the record. What matters is the returned copy and that
    // "deep/er" does not exist before the call.
    const FoundFile file = engine.Add(9, 5, "f.txt", false);
    CopiedFiles single;
    EXPECT_EQ(RecoverItem(engine, &file, dir / "deep/er/f.txt", 0, std::ref(single)), 0);
    EXPECT_EQ(ReadAll(dir / "deep/er/f.txt"), "f.txt");
    EXPECT_EQ(RecoverItem(engine, nullptr, dir / "x", 0, std::ref(single)), 87);
}

// The tree copy of a folder stays below the recovery folder: a link standing where its target
// would go is refused, and a link already inside the tree takes a name the copy numbers past.
TEST(FolderRecovery, LinksBelowTheRecoveryFolderAreNotFollowed) {
    testing::TempDir dir;
    const fs::path out = dir / "out";
    const fs::path outside = dir / "outside";
    fs::create_directories(out / "others/A");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, out / "document");
    fs::create_directory_symlink(outside, out / "others/A/B");
    TreeEngine engine;
    FoundFile top;
    top.locator = 1;
    top.isFolder = 1;
    top.SetName("A");
    engine.Add(1, 2, "B", true);
    engine.Add(2, 3, "inner.txt", false);
    engine.Add(1, 4, "top.txt", false);

    const RecoveryFolderScope scope(out);
    const int separators = CountSeparators(out.string());
    CopiedFiles refused;
    EXPECT_EQ(RecoverItem(engine, &top, out / "document/A", separators, std::ref(refused)),
              err::kAccessDenied);
    EXPECT_TRUE(refused.targets.empty());
    CopiedFiles copied;
    EXPECT_EQ(RecoverItem(engine, &top, out / "others/A", separators, std::ref(copied)), 0);
    EXPECT_EQ(ReadAll(out / "others/A/B(1)/inner.txt"), "inner.txt");
    EXPECT_EQ(ReadAll(out / "others/A/top.txt"), "top.txt");
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST(PreviewOutput, TheExtensionChoosesTheDestination) {
    struct Case {
        std::string_view name;
        PreviewDestination expected;
    };
    for (const Case& c : {Case{"photo.JPG", PreviewDestination::kPictureFile},
                          Case{"clip.mp4", PreviewDestination::kMediaFile},
                          Case{"song.mp3", PreviewDestination::kMediaFile},
                          Case{"report.doc", PreviewDestination::kDocumentFile},
                          Case{"files.zip", PreviewDestination::kDocumentFile},
                          Case{"notes.txt", PreviewDestination::kBuffer},
                          Case{"README", PreviewDestination::kBuffer},
                          Case{"x.ajp", PreviewDestination::kMediaFile},
                          Case{"x.jp", PreviewDestination::kBuffer},  // not inside "*.ajp"
                          Case{"x.TGA", PreviewDestination::kPictureFile},
                          Case{"x.tg", PreviewDestination::kBuffer}}) {  // not inside "*.tga"
        EXPECT_EQ(ChoosePreviewDestination(c.name), c.expected) << c.name;
    }
}

TEST(PreviewOutput, BufferIsCappedAndFilesGoAwayOnFailure) {
    testing::TempDir dir;
    const fs::path root = dir / "ScanLog";
    std::vector<uint8_t> buffer(5);
    PreviewOutput text;
    ASSERT_EQ(text.Open("notes.txt", buffer, root), 0);
    EXPECT_EQ(text.Amount(100), 5u);
    ASSERT_EQ(text.Deliver(Bytes("abc")), 0);
    ASSERT_EQ(text.Deliver(Bytes("defg")), 0);
    std::string path = "stale";
    size_t count = 99;
    text.Finish(0, &path, &count);
    EXPECT_EQ(path, "");
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abcde");

    PreviewOutput picture;
    ASSERT_EQ(picture.Open("photo.JPG", buffer, root), 0);
    EXPECT_EQ(picture.Amount(100), 100u);
    ASSERT_EQ(picture.Deliver(Bytes("jpeg bytes")), 0);
    picture.Finish(0, &path, &count);
    EXPECT_EQ(path, (root / ".tmp.jpg").string());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReadAll(root / ".tmp.jpg"), "jpeg bytes");

    PreviewOutput document;
    ASSERT_EQ(document.Open("../report.doc", buffer, root), 0);
    ASSERT_EQ(document.Deliver(Bytes("partial")), 0);
    document.Finish(30, &path, &count);
    EXPECT_EQ(path, "");
    EXPECT_FALSE(fs::exists(root / PreviewDocumentFileName("../report.doc")));
    EXPECT_FALSE(fs::exists(dir / "report.doc"));
}

// A file's bytes held in memory, handed out four at a time; the piece numbered `failAt` (from 1)
// fails with a read fault.
class MemoryPieceReader final : public FilePieceReader {
  public:
    MemoryPieceReader(std::string_view data, int failAt) : data_(data), failAt_(failAt) {}
    ErrorCode Start(const FoundFile&, uint64_t amount) override {
        remaining_ = std::min<uint64_t>(amount, data_.size());
        offset_ = 0;
        return err::kSuccess;
    }
    uint64_t Remaining() const override { return remaining_; }
    ErrorCode Next(std::span<const uint8_t>* piece) override {
        if (++pieces_ == failAt_)
            return err::kReadFault;
        const size_t taken = std::min<size_t>(4, static_cast<size_t>(remaining_));
        *piece = Bytes(data_.substr(offset_, taken));
        offset_ += taken;
        remaining_ -= taken;
        return err::kSuccess;
    }

  private:
    std::string_view data_;
    int failAt_;
    int pieces_ = 0;
    size_t offset_ = 0;
    uint64_t remaining_ = 0;
};

struct PercentCalls {
    std::vector<std::pair<int, ErrorCode>> calls;
    size_t stopAt = 0;  // the call (from 1) answered with a cancel

    static int Record(void* user, int percent, ErrorCode code) {
        auto* self = static_cast<PercentCalls*>(user);
        self->calls.emplace_back(percent, code);
        return self->calls.size() == self->stopAt ? RESULT_CANCELLED : err::kSuccess;
    }
};

TEST(ExtractPreview, ReportsEachPieceThenTheOutcomeAndKeepsOnlyAWholeFile) {
    using Calls = std::vector<std::pair<int, ErrorCode>>;
    struct Case {
        const char* name;
        std::string_view data;
        int failAt;
        size_t stopAt;
        ErrorCode result;
        Calls calls;
        const char* kept;  // what the preview file or the buffer holds afterwards; null: nothing
    };
    const Case cases[] = {
        {"photo.jpg", "0123456789", 0, 0, 0, {{40, 0}, {80, 0}, {100, 0}}, "0123456789"},
        {"photo.jpg", "0123456789", 0, 2, RESULT_CANCELLED, {{40, 0}, {80, 0}}, nullptr},
        {"photo.jpg", "0123456789", 0, 3, RESULT_CANCELLED, {{40, 0}, {80, 0}, {100, 0}}, nullptr},
        {"photo.jpg", "0123456789", 2, 0, err::kReadFault, {{40, 0}, {100, 30}}, nullptr},
        {"photo.jpg", "", 0, 0, 0, {{100, 0}}, ""},
        // The buffer takes the capacity *byteCount gives, 6 bytes.
        {"notes.txt", "0123456789", 0, 0, 0, {{66, 0}, {100, 0}}, "012345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " stop at " << c.stopAt);
        testing::TempDir dir;
        FoundFile item;
        item.SetName(c.name);
        item.size = c.data.size();
        MemoryPieceReader reader(c.data, c.failAt);
        std::vector<uint8_t> buffer(8, '-');
        size_t count = 6;
        std::string path = "stale";
        PercentCalls percents;
        percents.stopAt = c.stopAt;
        EXPECT_EQ(ExtractPreview(reader, &item, dir / "ScanLog", &path, buffer, &count,
                                 &PercentCalls::Record, &percents),
                  c.result);
        EXPECT_EQ(percents.calls, c.calls);
        const bool toFile = ChoosePreviewDestination(c.name) != PreviewDestination::kBuffer;
        EXPECT_EQ(fs::exists(dir / "ScanLog" / ".tmp.jpg"), toFile && c.kept != nullptr);
        if (c.kept == nullptr) {
            EXPECT_EQ(path, "");
        } else if (toFile) {
            EXPECT_EQ(path, (dir / "ScanLog" / ".tmp.jpg").string());
            EXPECT_EQ(ReadAll(path), c.kept);
        } else {
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), c.kept);
            EXPECT_EQ(buffer[count], '-');
        }
    }

    testing::TempDir dir;
    FoundFile folder;
    folder.SetName("photos.jpg");
    folder.isFolder = 1;
    MemoryPieceReader reader("", 0);
    std::string path;
    size_t count = 0;
    PercentCalls percents;
    EXPECT_EQ(ExtractPreview(reader, &folder, dir.path(), &path, {}, &count, &PercentCalls::Record,
                             &percents),
              err::kInvalidParameter);
    EXPECT_EQ(percents.calls, (Calls{{100, err::kInvalidParameter}}));
    EXPECT_EQ(ExtractPreview(reader, &folder, dir.path(), nullptr, {}, &count, nullptr, nullptr),
              err::kInvalidParameter);
}

}  // namespace
}  // namespace torvane
