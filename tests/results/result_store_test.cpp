// The result store on real files: numbering across reopening, listings, counts, folder chains,
// type searches, and damaged logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "results/listing_order.h"
#include "results/record_reader.h"
#include "results/result_display.h"
#include "results/result_store.h"
#include "store_fixture.h"

namespace torvane {
namespace {

using testing::StoreFixture;

// Runs ResultStore on real log files and checks what is stored, listed, searched and counted. Add
// puts a record under the relation key of its parent folder and returns its number, counted from
// 1. Records collect in a buffer until it fills, a query runs, FlushStore is called or the store
// closes, so tests that look at the files directly first cause one of these. A key holds the
// folder's locator in its low 32 bits and the depth above them; this one is locator 5 at depth 0.
constexpr RelationKey kRoot = 5;

std::vector<std::string> Names(const std::vector<FoundFile>& records) {
    std::vector<std::string> names;
    for (const FoundFile& r : records)
        names.emplace_back(r.Name());
    return names;
}

// Binary mode keeps the bytes as they are, so the text can be compared exactly with what the store
// wrote.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file, which lets a test plant damaged content; the stream closes on return,
// before the store opens the file.
void WriteText(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The second base supplies the registry and the Add helper that the tests use without a prefix.
class ResultStoreTest : public ::testing::Test, public StoreFixture {};

TEST_F(ResultStoreTest, EmptyStoreListsAndCountsNothing) {
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("Fast_0_20241231945"), 0);
    EXPECT_EQ(store.MainPath(), registry.root() / "1" / "Fast_0_20241231945");
    // Starts with three records to show that a listing replaces the old content, even when it
    // finds nothing.
    std::vector<FoundFile> list(3);
    EXPECT_EQ(store.ListFolder(0, &list), 0);
    EXPECT_TRUE(list.empty());
    // Starts at 9 so that the 0 below must have been written by the call.
    uint64_t count = 9;
    EXPECT_EQ(store.CountFolderFiles(0, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(store.StoredCount(), 0u);
    EXPECT_TRUE(std::filesystem::exists(store.MainPath().string() + "_Relation"));
    EXPECT_TRUE(std::filesystem::exists(store.MainPath().string() + "_DirInfo"));
}

TEST_F(ResultStoreTest, ReopeningContinuesAfterTheWholeRecordsOnDisk) {
    // A main file cut in the middle of a record (a crash) keeps record n at (n - 1) * 346.
    for (const size_t junk : {size_t{0}, size_t{100}}) {
        SCOPED_TRACE(junk);
        const std::string name = "log" + std::to_string(junk);
        {
            ResultStore store(registry);
            ASSERT_EQ(store.OpenStore(name), 0);
            for (int i = 0; i < 10; ++i)
                Add(store, kRoot, "f" + std::to_string(i) + ".txt");
        }
        const std::filesystem::path main = registry.root() / "1" / name;
        // Closing the store wrote the ten buffered records: 10 * 346 = 3460 bytes.
        EXPECT_EQ(std::filesystem::file_size(main), 3460u);
        if (junk != 0) {
            // The file is now 3560 bytes long, which is ten whole records and 100 bytes left over.
            std::ofstream(main, std::ios::binary | std::ios::app) << std::string(junk, 'x');
        }

        ResultStore store(registry);
        ASSERT_EQ(store.OpenStore(name), 0);
        EXPECT_EQ(store.StoredCount(), 10u);
        const int32_t eleventh = Add(store, MakeRelationKey(77, 1), "new.txt");
        // Numbering follows the whole records only, so the leftover bytes do not use up a number.
        EXPECT_EQ(eleventh, 11);
        ASSERT_EQ(store.FlushStore(), 0);
        // 11 * 346 = 3806 in both rounds. The new record overwrites the leftover bytes; appending
        // after them would give 3906 and shift each later record off its place.
        EXPECT_EQ(std::filesystem::file_size(main), 3806u);

        FileHandle file;
        ASSERT_EQ(FileHandle::OpenReadOnly(main, &file), 0);
        FoundFileBytes bytes{};
        // Record 11 starts at (11 - 1) * 346 = 3460.
        ASSERT_EQ(ReadExactAt(file, 3460, bytes), 0);
        const FoundFile atOffset = DecodeFoundFile(bytes);
        EXPECT_EQ(atOffset.recordNumber, 11u);
        EXPECT_EQ(atOffset.Name(), "new.txt");

        std::vector<FoundFile> list;
        ASSERT_EQ(store.ListFolder(MakeRelationKey(77, 1), &list), 0);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].recordNumber, 11u);
        // Key 0 asks for the top folder, which holds the first ten records but not the one stored
        // under locator 77.
        ASSERT_EQ(store.ListFolder(0, &list), 0);
        EXPECT_EQ(list.size(), 10u);
    }
}

TEST_F(ResultStoreTest, RecordsSpillInWholeBuffersAndEveryQueryFlushesFirst) {
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("log"), 0);
    // One more than the 200 records that fit the buffer.
    for (int i = 0; i < 201; ++i)
        Add(store, kRoot, "r" + std::to_string(i));
    // Record 201 is still in memory here, so the file is one record shorter than the store's
    // content.
    EXPECT_EQ(std::filesystem::file_size(store.MainPath()), 200u * 346);
    std::vector<FoundFile> list;
    ASSERT_EQ(store.ListFolder(0, &list), 0);
    EXPECT_EQ(list.size(), 201u);
    // The listing above had to flush first, as it reads records from the file.
    EXPECT_EQ(std::filesystem::file_size(store.MainPath()), 201u * 346);
    EXPECT_EQ(ReadText(store.MainPath().string() + "_Relation").substr(0, 15), " | 5 - [1,2,3,4");
}

TEST_F(ResultStoreTest, PicturesWithAFailedContentCheckAreHiddenButCounted) {
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("log"), 0);
    Add(store, kRoot, "photo.jpg", false, 0, false);
    Add(store, kRoot, "report.doc", false, 0, false);
    Add(store, kRoot, "dotted.", false, 0, false);  // the empty extension is no picture type
    Add(store, kRoot, "good.jpg");
    Add(store, kRoot, "PIC.RAF", false, 0, false);

    std::vector<FoundFile> list;
    ASSERT_EQ(store.ListFolder(0, &list), 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"dotted.", "good.jpg", "report.doc"}));
    EXPECT_EQ(FileIconFor("doc", list[2].contentOk != 0), "FileIcon/doc_error.png");

    ASSERT_EQ(store.SelectByType("*.jpg|*.doc|*.raf", &list), 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"good.jpg", "report.doc"}));

    uint64_t count = 0;
    ASSERT_EQ(store.CountFolderFiles(0, &count), 0);
    EXPECT_EQ(count, 5u);
}

TEST_F(ResultStoreTest, SiblingsListFilesFirstThenFoldersByFoldedName) {
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("log"), 0);
    Add(store, kRoot, "b.txt");
    Add(store, kRoot, "Alpha", true, 10);
    Add(store, kRoot, "a.txt");
    Add(store, kRoot, "beta", true, 11);
    Add(store, kRoot, "B.txt");
    // '_' lies between the upper- and lower-case letters: only folding puts it before "a".
    Add(store, kRoot, "_x");
    std::vector<FoundFile> list;
    ASSERT_EQ(store.ListFolder(kRoot, &list), 0);
    // "b.txt" and "B.txt" are equal after folding, so they keep the order in which they were
    // added. Folders come last although "Alpha" was added second.
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"_x", "a.txt", "b.txt", "B.txt", "Alpha", "beta"}));
}

TEST_F(ResultStoreTest, TypeSearchTakesFilterMatchesAndOtherFilesBelowTheSizeLimit) {
    const std::vector<std::string> mixedTypes = {"a.jpg", "b.xyz", "noext", "d.mp3"};
    const std::vector<std::string> shortTypes = {"x.jp", "y.j", "q.mp3"};
    struct Case {
        const char* filter;
        const std::vector<std::string>& files;
        bool large;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {"*.jpg|*.other", mixedTypes, false, {"a.jpg", "b.xyz", "noext", "w.xyz"}},
        {"*.jpg|*.other", mixedTypes, true, {"a.jpg"}},
        // "jp" and "j" are no patterns of "*.jpg", though the filter text holds them.
        {"*.jpg", shortTypes, false, {}},
        // Nor of any known list, so they are "other" files; "mp3" is a known one.
        {"*.other", shortTypes, false, {"w.xyz", "x.jp", "y.j"}},
        {"*.MP3", mixedTypes, false, {"d.mp3"}},  // compared without regard to case
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + (c.large ? " at 128 MiB" : ""));
        ResultStore store(registry);
        ASSERT_EQ(store.OpenStore("search" + std::to_string(index++)), 0);
        for (const std::string& file : c.files)
            Add(store, kRoot, file);
        Add(store, kRoot, "folder.xyz", true, 9);
        Add(store, kRoot, "z.jpg", false, 0, false);  // a picture with a failed check
        Add(store, kRoot, "w.xyz", false, 0, false);  // not a picture: the check does not matter
        ASSERT_EQ(store.FlushStore(), 0);
        if (c.large) {
            // Pad the main file with empty records up to 128 MiB.
            std::filesystem::resize_file(store.MainPath(), kOtherTypesSizeLimit);
        }
        std::vector<FoundFile> found;
        ASSERT_EQ(store.SelectByType(c.filter, &found), 0);
        EXPECT_EQ(Names(found), c.taken);
    }
}

struct ProgressLog {
    std::vector<int> percents;
    // Percentages end at 100, so the default never stops a search.
    int stopAt = 1000;
};

int RecordProgress(void* user, int percent, ErrorCode) {
    auto* log = static_cast<ProgressLog*>(user);
    log->percents.push_back(percent);
    return percent >= log->stopAt ? RESULT_CANCELLED : err::kSuccess;
}

TEST_F(ResultStoreTest, TypeSearchReportsProgressPerBlockAndStopsWhenAsked) {
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("log"), 0);
    for (int i = 0; i < 450; ++i)  // two full blocks and a short one
        Add(store, kRoot, "f" + std::to_string(i) + ".jpg");
    ProgressLog log;
    store.SetFindCallback(RecordProgress, &log);
    std::vector<FoundFile> found;
    ASSERT_EQ(store.SelectByType("*.jpg", &found), 0);
    EXPECT_EQ(found.size(), 450u);
    // Blocks hold 200 records: 200 of 450 is 44 percent, 400 of 450 is 88, both rounded down, and
    // the short block completes 100.
    EXPECT_EQ(log.percents, (std::vector<int>{44, 88, 100}));

    // Assigning to the same object keeps the pointer given to SetFindCallback valid. With a limit
    // of 50, the report of 44 passes and the one of 88 stops the search.
    log = ProgressLog{{}, 50};
    EXPECT_EQ(store.SelectByType("*.jpg", &found), RESULT_CANCELLED);
    // A cancelled search keeps what it found, here the 400 records of the two blocks already read.
    EXPECT_EQ(found.size(), 400u);
    EXPECT_EQ(log.percents, (std::vector<int>{44, 88}));
}

// A log of many pieces, read on two threads: the same records, order and progress as one plain
// pass, also when the search is stopped in a piece of either thread.
TEST_F(ResultStoreTest, TypeSearchOverManyPiecesMatchesAPlainPass) {
    struct Stem {
        std::string name;
        // The expected outcome for the filter "*.jpg", written by hand so that the test does not
        // lean on the code it checks.
        bool taken;
        bool folder = false;
        bool contentOk = true;
    };
    // Names are cut to 259 bytes, which decides the long cases: 255 letters and ".jpgx" make 260
    // bytes, lose the "x" and match, while 254 letters and ".jpgx" fit whole and do not.
    const std::vector<Stem> stems = {
        {"a.jpg", true},
        {"b.JPG", true},
        {"c.jpg.txt", false},
        {"d.txt.jpg", true},
        {"noext", false},
        {"dot.", false},
        {"bad.jpg", false, false, false},
        {"dir.jpg", false, true},
        {"abcdefg.jpg", true},
        {"abcdefgh.jpg", true},
        {"abcdefgh.jpg.x", false},
        // Names ending around the last whole word of the field and at its longest (259 bytes),
        // also when cut to fit.
        {std::string(248, 'x') + ".jpg", true},
        {std::string(251, 'x') + ".jpg", true},
        {std::string(252, 'x') + ".jpg", true},
        {std::string(255, 'x') + ".jpg", true},
        {std::string(255, 'x') + ".jpgx", true},
        {std::string(254, 'x') + ".jpgx", false},
        {std::string(256, 'y') + ".mp3", false},
    };
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("many"), 0);
    constexpr int kRecords = 5000;  // 25 blocks in 7 pieces
    std::vector<FoundFile> expected;
    for (int i = 0; i < kRecords; ++i) {
        const Stem& stem = stems[static_cast<size_t>(i) % stems.size()];
        // Short names get a varying prefix; long ones stay as they are and so share their name.
        const std::string name =
            stem.name.size() > 200 ? stem.name : std::to_string((i * 7919) % 613) + stem.name;
        const int32_t number = Add(store, kRoot, name, stem.folder, 0, stem.contentOk);
        if (stem.taken) {
            FoundFile record;
            record.recordNumber = static_cast<uint32_t>(number);
            // SetName cuts long names here just as in the store, so the names can be compared
            // later.
            record.SetName(name);
            expected.push_back(record);
        }
    }
    // A name whose field holds ".jpg" after its terminating zero.
    const std::span<uint8_t> slot = store.NextSlot();
    ASSERT_FALSE(slot.empty());
    FoundFile hidden;
    // The explicit length of 8 carries the zero byte and the text after it into the string.
    hidden.SetName(std::string("abc\0.jpg", 8));
    EncodeFoundFile(hidden, std::span<uint8_t, kFoundFileSize>(slot.data(), kFoundFileSize));
    const char tail[] = ".jpg";
    // Done after encoding, which fills the slot. The name "abc" takes bytes 0 to 2 and its zero
    // byte 3, so ".jpg" goes to offset 4, where a search must not see it.
    std::copy(tail, tail + 4, slot.begin() + found_file_offset::kName + 4);
    // The expected records are in number order so far, and a stable sort keeps that order among
    // the long names that are equal.
    std::stable_sort(expected.begin(), expected.end(), ListsBefore);

    auto numbers = [](const std::vector<FoundFile>& records) {
        std::vector<uint32_t> out;
        for (const FoundFile& r : records)
            out.push_back(r.recordNumber);
        return out;
    };
    ProgressLog log;
    store.SetFindCallback(RecordProgress, &log);
    std::vector<FoundFile> found;
    ASSERT_EQ(store.SelectByType("*.jpg", &found), 0);
    // Numbers are compared as well as names, since equal names alone would not reveal a wrong
    // order among them.
    EXPECT_EQ(numbers(found), numbers(expected));
    EXPECT_EQ(Names(found), Names(expected));
    // A copy, because the log is reset in the loop below while these values still supply the
    // stopping points.
    const std::vector<int> percents = log.percents;
    // 5001 records fill 25 blocks and leave one record for a 26th, with one report for each block.
    ASSERT_EQ(percents.size(), 26u);
    EXPECT_EQ(percents.back(), 100);

    // Block 6 lies in the helper's first piece, block 17 in one of the caller's.
    for (const int blocks : {6, 17}) {
        // The report for block n is at index n - 1. Each block adds almost 4 percent, so no
        // earlier block reaches the same value and stops the search too soon.
        log = ProgressLog{{}, percents[static_cast<size_t>(blocks - 1)]};
        EXPECT_EQ(store.SelectByType("*.jpg", &found), RESULT_CANCELLED);
        std::vector<FoundFile> before;
        for (const FoundFile& r : expected) {
            // Block 6 ends with record 6 * 200 = 1200. Matches from later blocks must not appear,
            // even if another thread had already read them.
            if (r.recordNumber <= static_cast<uint32_t>(blocks * 200))
                before.push_back(r);
        }
        EXPECT_EQ(numbers(found), numbers(before)) << blocks;
        EXPECT_EQ(log.percents.size(), static_cast<size_t>(blocks));
    }
}

// root(5) -> A (locator 40, depth 1) -> B (locator 41, depth 2) -> deep.txt
struct Tree {
    // Record numbers, not locators; the two differ, as folder A is record 2 with locator 40.
    int32_t rootFile, a, b, deep;
};

// Adds five records in a fixed order, so in an empty store they get the numbers 1 to 5, which
// other tests rely on. The withNames flag decides whether the folders also get directory-info
// entries.
Tree BuildTree(StoreFixture& fixture, ResultStore& store, bool withNames) {
    Tree t{};
    t.rootFile = fixture.Add(store, kRoot, "top.txt");
    t.a = fixture.Add(store, kRoot, "A", true, 40, true, withNames);
    t.b = fixture.Add(store, MakeRelationKey(40, 1), "B", true, 41, true, withNames);
    fixture.Add(store, MakeRelationKey(40, 1), "in-a.txt");
    t.deep = fixture.Add(store, MakeRelationKey(41, 2), "deep.txt");
    return t;
}

// A log cut back to its first records keeps only their relation entries and folder names, on
// disk too; records appended after the cut take the numbers that were cut off.
TEST_F(ResultStoreTest, CutBackKeepsOnlyTheFirstRecords) {
    {
        ResultStore store(registry);
        ASSERT_EQ(store.OpenStore("log"), 0);
        BuildTree(*this, store, true);
    }
    const std::string base = (registry.root() / "1" / "log").string();
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("log"), 0);
    EXPECT_EQ(store.CutBack(6), err::kInvalidParameter);
    ASSERT_EQ(store.CutBack(2), 0);
    EXPECT_EQ(store.StoredCount(), 2u);
    EXPECT_EQ(std::filesystem::file_size(base), 2 * kFoundFileSize);
    EXPECT_EQ(ReadText(base + "_Relation"), " | 5 - [1,2]");
    EXPECT_EQ(std::filesystem::file_size(base + "_DirInfo"), kDirectoryInfoSize);
    std::vector<FoundFile> list;
    ASSERT_EQ(store.ListFolder(MakeRelationKey(40, 1), &list), 0);
    EXPECT_TRUE(list.empty());

    EXPECT_EQ(Add(store, MakeRelationKey(40, 1), "new.txt"), 3);
    ASSERT_EQ(store.ListFolder(MakeRelationKey(40, 1), &list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name(), "new.txt");
    uint64_t files = 0;
    ASSERT_EQ(store.CountFolderFiles(0, &files), 0);
    EXPECT_EQ(files, 2u);
}

TEST_F(ResultStoreTest, FolderChainClimbsThroughNamesOrThroughTheMainFile) {
    // Without directory info the parent folders have to be found in the main file, and both ways
    // must give the same chain.
    for (const bool withNames : {true, false}) {
        SCOPED_TRACE(withNames ? "directory info" : "main-file search");
        ResultStore store(registry);
        ASSERT_EQ(store.OpenStore(withNames ? "named" : "unnamed"), 0);
        const Tree t = BuildTree(*this, store, withNames);
        std::vector<FoundFile> list;
        ASSERT_EQ(store.ListFolder(MakeRelationKey(41, 2), &list), 0);
        ASSERT_EQ(list.size(), 1u);

        std::vector<FoundFile> chain;
        ASSERT_EQ(store.FolderChain(&list[0], &chain), 0);
        // The chain starts with the nearest folder and leaves out the record itself; the path text
        // is built in the opposite direction.
        ASSERT_EQ(Names(chain), (std::vector<std::string>{"B", "A"}));
        EXPECT_EQ(chain[0].recordNumber, static_cast<uint32_t>(t.b));
        EXPECT_EQ(chain[1].recordNumber, static_cast<uint32_t>(t.a));
        EXPECT_EQ(FolderPathFromChain(chain), "A/B/");

        FoundFile top;
        // The number is the only field filled in, which is enough for the climb to find the
        // parent.
        top.recordNumber = static_cast<uint32_t>(t.rootFile);
        ASSERT_EQ(store.FolderChain(&top, &chain), 0);
        EXPECT_TRUE(chain.empty());
        EXPECT_EQ(FolderPathFromChain(chain), "");

        // Unrelated records are at the top too.
        FoundFile orphan;
        orphan.recordNumber = 999;
        EXPECT_EQ(store.FolderChain(&orphan, &chain), 0);
        EXPECT_TRUE(chain.empty());
    }
    std::vector<FoundFile> chain;
    ResultStore store(registry);
    // A missing record is an error, unlike an unrelated one, which gives an empty chain and 0.
    EXPECT_EQ(store.FolderChain(nullptr, &chain), err::kInvalidParameter);
}

TEST_F(ResultStoreTest, FolderChainReportsAMissingFolderAndSurvivesLoops) {
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("log"), 0);
    Add(store, kRoot, "top.txt");
    // No folder with locator 123 was stored, so the climb finds a parent key but no record for it.
    const int32_t lost = Add(store, MakeRelationKey(123, 1), "lost.txt");
    FoundFile record;
    record.recordNumber = static_cast<uint32_t>(lost);
    std::vector<FoundFile> chain;
    EXPECT_EQ(store.FolderChain(&record, &chain), err::kInvalidParameter);

    // Two folders that hang in each other, as damaged relations can have them.
    const int32_t x = Add(store, MakeRelationKey(61, 2), "X", true, 60);
    const int32_t y = Add(store, MakeRelationKey(60, 1), "Y", true, 61);
    record.recordNumber = static_cast<uint32_t>(x);
    EXPECT_EQ(store.FolderChain(&record, &chain), 0);
    // From X the climb reaches Y and would then return to X, so it ends there with 0 instead of
    // running on.
    EXPECT_EQ(Names(chain), (std::vector<std::string>{"Y"}));
    record.recordNumber = static_cast<uint32_t>(y);
    EXPECT_EQ(store.FolderChain(&record, &chain), 0);
    EXPECT_EQ(Names(chain), (std::vector<std::string>{"X"}));
}

TEST_F(ResultStoreTest, CountingWalksTheWholeSubtreeAndAddsNoEntries) {
    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("log"), 0);
    BuildTree(*this, store, true);
    Add(store, MakeRelationKey(41, 2), "deep2.jpg", false, 0, false);
    Add(store, MakeRelationKey(41, 2), "Empty", true, 42);  // a folder without children
    // Taken before the queries, to show that asking for unknown keys does not insert them into the
    // map.
    const size_t keys = store.Relations().size();

    struct Case {
        RelationKey key;
        uint64_t files;
    };
    // The top has four files: "top.txt", "in-a.txt", "deep.txt" and "deep2.jpg", the last one
    // counted despite its failed check. Folders are not counted. Folder A leaves out only
    // "top.txt", giving 3.
    for (const Case c : {Case{0, 4}, Case{kRoot, 4}, Case{MakeRelationKey(40, 1), 3},
                         Case{MakeRelationKey(41, 2), 2}, Case{MakeRelationKey(42, 3), 0},
                         Case{MakeRelationKey(999, 1), 0}}) {
        uint64_t count = 0;
        ASSERT_EQ(store.CountFolderFiles(c.key, &count), 0);
        EXPECT_EQ(count, c.files) << c.key;
        std::vector<FoundFile> list;
        ASSERT_EQ(store.ListFolder(c.key, &list), 0);
    }
    EXPECT_EQ(store.Relations().size(), keys);

    // Records appended after the first count are indexed too.
    Add(store, MakeRelationKey(41, 2), "later.txt");
    uint64_t count = 0;
    ASSERT_EQ(store.CountFolderFiles(0, &count), 0);
    // The four files from before and "later.txt"; an index kept from the first count without an
    // update would still say 4.
    EXPECT_EQ(count, 5u);
}

TEST_F(ResultStoreTest, RelationAndNamesAreWrittenAndReadBack) {
    {
        ResultStore store(registry);
        ASSERT_EQ(store.OpenStore("log"), 0);
        BuildTree(*this, store, true);
    }
    const std::string base = (registry.root() / "1" / "log").string();
    // The key for locator 40 at depth 1 is 4294967296 + 40, and the one for 41 at depth 2 is
    // 8589934592 + 41. Lists hold record numbers, so [5] is "deep.txt".
    EXPECT_EQ(ReadText(base + "_Relation"), " | 5 - [1,2] | 4294967336 - [3,4] | 8589934633 - [5]");
    // Only the folders A and B have entries here, not the three files.
    EXPECT_EQ(std::filesystem::file_size(base + "_DirInfo"), 2u * kDirectoryInfoSize);

    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("log"), 0);
    EXPECT_EQ(store.Relations().size(), 3u);
    ASSERT_EQ(store.DirectoryInfos().size(), 2u);
    EXPECT_EQ(store.DirectoryInfos()[1].name, "B");
    EXPECT_EQ(store.DirectoryInfos()[1].folderId, 41u);
    std::vector<FoundFile> chain;
    FoundFile deep;
    deep.recordNumber = 5;
    // The climb works from the files alone, as this store has just read them back.
    ASSERT_EQ(store.FolderChain(&deep, &chain), 0);
    EXPECT_EQ(FolderPathFromChain(chain), "A/B/");
}

TEST_F(ResultStoreTest, DamagedCompanionFilesOpenWithWhatCanBeRead) {
    const std::filesystem::path folder = registry.root() / "1";
    std::filesystem::create_directories(folder);
    {
        ResultStore store(registry);
        ASSERT_EQ(store.OpenStore("log"), 0);
        for (int i = 0; i < 4; ++i)
            Add(store, kRoot, "f" + std::to_string(i));
    }
    // A key listed twice (the second list wins), names with a partial entry at the end.
    WriteText(folder / "log_Relation", " | 5 - [1,2,3] | 5 - [4] | 9 - [2,77,3");
    // Two full entries and 100 bytes of a third, which is too short to be read.
    std::string names(2 * kDirectoryInfoSize + 100, '\0');
    // The first entry gets folder 40 at byte 0, record number 1 at byte 4 and the name from byte
    // 8; the surrounding zeros complete the little-endian numbers and end the name.
    names[0] = 40;
    names[4] = 1;
    names[8] = 'A';
    WriteText(folder / "log_DirInfo", names);

    ResultStore store(registry);
    ASSERT_EQ(store.OpenStore("log"), 0);
    EXPECT_EQ(store.Relations().at(5), (std::vector<int32_t>{4}));
    // The last "3" has no comma or bracket after it and may be part of a longer number, so it is
    // dropped.
    EXPECT_EQ(store.Relations().at(9), (std::vector<int32_t>{2, 77}));
    EXPECT_EQ(store.DirectoryInfos().size(), 2u);

    // A number past the end of the main file ends the listing with the records before it.
    std::vector<FoundFile> list;
    // Record 2 is "f1" and can be read, but the main file has only four records, so 77 fails. The
    // caller gets the error and the partial list together.
    EXPECT_EQ(store.ListFolder(9, &list), err::kReadFault);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"f1"}));
    uint64_t count = 0;
    EXPECT_EQ(store.CountFolderFiles(9, &count), err::kReadFault);

    // The next flush writes the map as it now is, and nothing of the damaged tail survives to
    // override it when the log is read again.
    const int32_t added = Add(store, 5, "new");
    ASSERT_EQ(store.FlushStore(), 0);
    EXPECT_EQ(ReadText(folder / "log_Relation"), " | 5 - [4,5] | 9 - [2,77]");
    store.CloseStore();
    ASSERT_EQ(store.OpenStore("log"), 0);
    EXPECT_EQ(store.Relations().at(5), (std::vector<int32_t>{4, added}));
    // No folder was added, so the names file keeps its size, including the incomplete entry at the
    // end.
    EXPECT_EQ(std::filesystem::file_size(folder / "log_DirInfo"), 2u * kDirectoryInfoSize + 100);
}

TEST_F(ResultStoreTest, OpenRejectsNamesThatLeaveTheLogFolder) {
    ResultStore store(registry);
    for (const char* name : {"", ".", "..", "../escape", "a/b"})
        EXPECT_EQ(store.OpenStore(name), err::kInvalidName) << name;
    EXPECT_FALSE(store.IsOpen());
    // A store that is not open hands out an empty slot, so callers must check before writing into
    // it.
    EXPECT_TRUE(store.NextSlot().empty());
}

TEST_F(ResultStoreTest, OpenReportsAnUnusableLogFolder) {
    // The log folder's place is taken by a file.
    std::filesystem::create_directories(registry.root());
    WriteText(registry.root() / "1", "not a folder");
    ResultStore store(registry);
    // Only failure is required, as the test does not fix which code is reported.
    EXPECT_NE(store.OpenStore("log"), 0);
    EXPECT_FALSE(store.IsOpen());
}

}  // namespace
}  // namespace torvane
