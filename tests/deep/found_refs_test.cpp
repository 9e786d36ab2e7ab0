// Type searches as references on the real fixture images: the fast engines and the deep scan give
// the records of their copying search, in its order, read back in pieces of any size; references
// that name no record give error codes; and the deep scan's merge shows each find once, as its
// first copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "deep/deep_scan_rig.h"
#include "deep/engine_factory.h"
#include "deep/merged_results.h"
#include "engine/found_refs.h"
#include "engine/target_path.h"
#include "results/listing_order.h"
#include "results/log_names.h"
#include "results/type_search.h"
#include "results/type_selection.h"
#include "support/fixture_manifest.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::DeepScanRig;

// Every category list and the files of no known type.
std::string EveryType() {
    return BuildTypeFilter({}) + "|*.other";
}

// "deep/planted_raw" as a test name.
std::string FixtureTestName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

FoundFileBytes Bytes(const FoundFile& record) {
    return EncodeFoundFile(record);
}

std::vector<FoundFileBytes> AllBytes(const std::vector<FoundFile>& records) {
    std::vector<FoundFileBytes> bytes;
    for (const FoundFile& record : records)
        bytes.push_back(Bytes(record));
    return bytes;
}

// The records of every reference, read `piece` at a time.
std::vector<FoundFile> ReadInPieces(IFoundRefSearch& search, const FoundRefs& refs, size_t piece) {
    std::vector<FoundFile> all;
    std::vector<FoundFile> got;
    for (size_t first = 0; first < refs.size(); first += piece) {
        EXPECT_EQ(ReadFoundPiece(search, refs, first, piece, &got), 0) << first;
        all.insert(all.end(), got.begin(), got.end());
    }
    return all;
}

// The results page's grouping of copies: category, then type key, then result order.
std::vector<FoundFileBytes> GroupedCopies(const std::vector<FoundFile>& copies) {
    std::vector<FoundFile> grouped = copies;
    std::stable_sort(grouped.begin(), grouped.end(), [](const FoundFile& a, const FoundFile& b) {
        const auto key = [](const FoundFile& r) {
            return std::make_pair(CategoryIndex(CategoryFolder(r.Name())), TypeMapKey(r.Name()));
        };
        return key(a) < key(b);
    });
    return AllBytes(grouped);
}

// The references give FindByType's records in its order, in pieces of any size, each under the
// category and type of its name; ordered by type they give the results page's grouping.
void ExpectRefsGiveTheCopies(IFileRecoveryParse& engine, const std::string& filter) {
    IFoundRefSearch* search = FoundRefSearchOf(&engine);
    ASSERT_NE(search, nullptr);
    std::vector<FoundFile> copies;
    ASSERT_EQ(engine.FindByType(filter, &copies), 0);
    ASSERT_FALSE(copies.empty());
    FoundRefs refs;
    ASSERT_EQ(search->FindRefsByType(filter, &refs), 0);
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(AllBytes(ReadInPieces(*search, refs, piece)), AllBytes(copies));
    }
    for (size_t i = 0; i < refs.size() && i < copies.size(); ++i) {
        const FoundTypeGroup& group = refs.GroupOf(refs[i]);
        const std::string_view name = copies[i].Name();
        EXPECT_EQ(kCategoryOrder[group.category], CategoryFolder(name)) << name;
        EXPECT_EQ(group.type, TypeMapKey(name)) << name;
    }
    refs.OrderByType();
    EXPECT_EQ(AllBytes(ReadInPieces(*search, refs, 64)), GroupedCopies(copies));
}

// Every record a part holds, read by reference from 1 until the part's log ends.
std::vector<FoundFile> WholePart(IFoundRefSearch& search, uint8_t part) {
    std::vector<FoundFile> all;
    std::vector<FoundRef> refs;
    std::vector<FoundFile> got;
    for (uint32_t first = 1;; first += 1000) {
        refs.clear();
        for (uint32_t n = first; n < first + 1000; ++n)
            refs.push_back({n, 0, part});
        const ErrorCode code = search.ReadFound(refs, &got);
        all.insert(all.end(), got.begin(), got.end());
        if (code != 0) {
            // 87: the scan has no such part (no fast engine without a file system).
            EXPECT_TRUE(code == 30 || (code == 87 && all.empty())) << code;
            return all;
        }
    }
}

using PlacedFind = std::tuple<uint8_t, uint32_t>;  // part, record number

// The deep merge from the logs themselves: results in listing order, equal names by part and
// record number; no find twice, and each as the first copy of its part's log; every file of the
// file-system parts that the filter takes is there.
void ExpectMergedFromTheLogs(CProfessionalRecovery& engine, const std::string& filter) {
    FoundRefs refs;
    ASSERT_EQ(engine.FindRefsByType(filter, &refs), 0);
    std::vector<FoundFile> records;
    ASSERT_EQ(ReadFoundPiece(engine, refs, 0, refs.size(), &records), 0);
    ASSERT_EQ(records.size(), refs.size());
    for (size_t i = 1; i < records.size(); ++i) {
        const bool ordered = ListsBefore(records[i - 1], records[i]) ||
                             (!ListsBefore(records[i], records[i - 1]) &&
                              PlacedFind(refs[i - 1].part, refs[i - 1].recordNumber) <
                                  PlacedFind(refs[i].part, refs[i].recordNumber));
        EXPECT_TRUE(ordered) << records[i - 1].Name() << " before " << records[i].Name();
    }

    std::map<uint8_t, std::vector<FoundFile>> logs;
    for (const uint8_t part :
         {CProfessionalRecovery::kFastPart, CProfessionalRecovery::kFatPart,
          CProfessionalRecovery::kNtfsPart, CProfessionalRecovery::kCarvedPart})
        logs[part] = WholePart(engine, part);
    for (size_t i = 0; i < refs.size(); ++i) {
        const std::vector<FoundFile>& log = logs[refs[i].part];
        ASSERT_LE(refs[i].recordNumber, log.size());
        for (uint32_t n = 1; n < refs[i].recordNumber; ++n)
            EXPECT_FALSE(SameFind(log[n - 1], records[i])) << records[i].Name() << " " << n;
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(SameFind(records[j], records[i])) << records[i].Name();
    }
    for (const uint8_t part : {CProfessionalRecovery::kFastPart, CProfessionalRecovery::kFatPart,
                               CProfessionalRecovery::kNtfsPart}) {
        TypeSearch takes(filter, true);
        for (const FoundFile& record : logs[part]) {
            FoundFileBytes bytes = Bytes(record);
            if (!takes.Takes(bytes))
                continue;
            EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const FoundFile& r) {
                return SameFind(r, record);
            })) << record.Name();
        }
    }
}

class FastEngineRefsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FastEngineRefsTest, RefsGiveTheCopyingSearchInItsOrder) {
    DeepScanRig rig;
    ASSERT_EQ(rig.registry().StartNewLogFolder(), 0);
    EngineRequest request;
    request.registry = &rig.registry();
    EngineOutcome outcome;
    const std::unique_ptr<IFileRecoveryParse> engine =
        CreateEngineForImage(testing::FixtureImagePath(GetParam()), 1001, request, &outcome);
    ASSERT_TRUE(engine);
    ASSERT_EQ(outcome.openError, 0);
    ASSERT_EQ(engine->Scan(""), 0);
    ExpectRefsGiveTheCopies(*engine, EveryType());
    ExpectRefsGiveTheCopies(*engine, "*.jpg|*.txt");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FastEngineRefsTest,
                         ::testing::Values("fat12", "fat16", "fat32", "ntfs512", "ntfs4k"));

class DeepScanRefsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DeepScanRefsTest, RefsGiveTheMergedSearchOfTheParts) {
    DeepScanRig rig;
    auto engine = rig.OpenImage(testing::FixtureImagePath(GetParam()));
    ASSERT_EQ(engine->Scan(""), 0);
    ExpectRefsGiveTheCopies(*engine, EveryType());
    ExpectMergedFromTheLogs(*engine, EveryType());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DeepScanRefsTest,
                         ::testing::Values("fat32", "ntfs512", "deep/planted_raw",
                                           "deep/reformatted_fat32", "deep/remade_ntfs"),
                         FixtureTestName);

// Pieces at the list's edges, and references that name no record: the read ends there with the
// records before it.
TEST(FoundRefsTest, PiecesAtTheEdgesAndReferencesPastTheLog) {
    DeepScanRig rig;
    auto engine = rig.OpenImage(testing::FixtureImagePath("fat32"));
    ASSERT_EQ(engine->Scan(""), 0);
    FoundRefs refs;
    ASSERT_EQ(engine->FindRefsByType(EveryType(), &refs), 0);
    const size_t size = refs.size();
    ASSERT_GT(size, 2u);
    std::vector<FoundFile> all;
    ASSERT_EQ(ReadFoundPiece(*engine, refs, 0, size, &all), 0);

    struct Case {
        size_t first;
        size_t count;
        ErrorCode code;
        size_t records;
    };
    const Case cases[] = {
        {0, 0, 0, 0},           {0, size - 1, 0, size - 1}, {0, size, 0, size},
        {0, size + 1, 0, size}, {1, size, 0, size - 1},     {size - 1, 1, 0, 1},
        {size, 1, 0, 0},        {size + 1, 1, 87, 0},
    };
    std::vector<FoundFile> got;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << "+" << c.count);
        EXPECT_EQ(ReadFoundPiece(*engine, refs, c.first, c.count, &got), c.code);
        ASSERT_EQ(got.size(), c.records);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(Bytes(got[i]), Bytes(all[c.first + i]));
    }

    // One past the carved log's end, a part number no deep scan has, and a fast engine asked
    // for a second part.
    const uint32_t carved =
        static_cast<uint32_t>(WholePart(*engine, CProfessionalRecovery::kCarvedPart).size());
    const std::vector<std::pair<FoundRef, ErrorCode>> bad = {
        {{carved + 1, 0, CProfessionalRecovery::kCarvedPart}, 30},
        {{0, 0, CProfessionalRecovery::kFatPart}, 30},
        {{1, 0, 9}, 87},
    };
    for (const auto& [ref, code] : bad) {
        std::vector<FoundRef> wanted(refs.Refs().begin(), refs.Refs().begin() + 2);
        wanted.push_back(ref);
        wanted.push_back(refs[0]);
        EXPECT_EQ(engine->ReadFound(wanted, &got), code);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(Bytes(got[1]), Bytes(all[1]));
    }
    IFoundRefSearch* fast = FoundRefSearchOf(engine->FastEngine());
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->ReadFound(std::vector<FoundRef>{{1, 0, 0}, {1, 0, 1}}, &got), 87);
    EXPECT_EQ(got.size(), 1u);
}

// Every record of every log written once more, as a resumed sweep would write what it found
// after the last checkpoint. With the logs' registered counts beside them the resumed scan cuts
// them back; a log folder without counts (kept by an earlier version) is resumed as it is, and
// the merge still shows each find once, as its first copy. Both give the same references.
class RepeatedFindsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RepeatedFindsTest, LogsHoldingEveryFindTwiceGiveTheSameRefs) {
    for (const bool countsKept : {true, false}) {
        SCOPED_TRACE(countsKept ? "counts kept" : "no counts");
        DeepScanRig rig;
        FoundRefs before;
        std::string folder;
        {
            auto engine = rig.OpenImage(testing::FixtureImagePath(GetParam()));
            ASSERT_EQ(engine->Scan(""), 0);
            ASSERT_EQ(engine->FindRefsByType(EveryType(), &before), 0);
            folder = rig.registry().CurrentLogFolder();
        }
        ASSERT_TRUE(fs::exists(fs::path(folder) / kCheckpointFileName));
        if (!countsKept)
            fs::remove(fs::path(folder) / kCheckpointFileName);
        size_t doubled = 0;
        uint64_t logBytes = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // Not the logs: their companions, the counts and the folder's ".source" file.
            if (name.ends_with("_Relation") || name.ends_with("_DirInfo") ||
                name == kCheckpointFileName || name.starts_with(".") || entry.file_size() == 0)
                continue;
            const std::string bytes = FileText(entry.path());
            std::ofstream(entry.path(), std::ios::binary | std::ios::app) << bytes;
            doubled += bytes.size() / kFoundFileSize;
            if (!name.starts_with(kFastLogPrefix))
                logBytes += bytes.size();
        }
        ASSERT_GT(doubled, 0u);

        rig.Reload();
        auto engine = rig.OpenImage(testing::FixtureImagePath(GetParam()));
        ASSERT_TRUE(engine->Resuming());
        ASSERT_EQ(engine->Scan(""), 0);
        FoundRefs after;
        ASSERT_EQ(engine->FindRefsByType(EveryType(), &after), 0);
        EXPECT_TRUE(std::equal(before.Refs().begin(), before.Refs().end(), after.Refs().begin(),
                               after.Refs().end()));
        ExpectRefsGiveTheCopies(*engine, EveryType());
        ExpectMergedFromTheLogs(*engine, EveryType());
        if (countsKept) {
            // The fast engine's log is read back as its scan left it, not swept again.
            uint64_t cutBytes = 0;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (!name.ends_with("_Relation") && !name.ends_with("_DirInfo") &&
                    name != kCheckpointFileName && !name.starts_with(".") &&
                    !name.starts_with(kFastLogPrefix))
                    cutBytes += entry.file_size();
            }
            EXPECT_EQ(cutBytes, logBytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RepeatedFindsTest,
                         ::testing::Values("fat32", "deep/planted_raw"), FixtureTestName);

// Of the records two engines give for one file, the one shown has the longer folder path, then
// the real name (a deletion's "!" lost the first character), then comes first.
TEST(SameFileTest, TheCopyWithTheLongerPathAndTheRealNameIsKept) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> copies;  // folder path, name
        size_t kept;
    };
    const std::vector<Case> cases = {
        {{{"LostFolder9/", "a.jpg"}, {"Photos/2023/", "a.jpg"}}, 1},
        {{{"Photos/2023/", "!.jpg"}, {"Photos/2023/", "a.jpg"}}, 1},
        {{{"Photos/", "a.jpg"}, {"", "a.jpg"}}, 0},
        {{{"Photos/", "a.jpg"}, {"Album/", "a.jpg"}}, 0},
    };
    for (const Case& c : cases) {
        std::vector<FoundFile> records;
        std::vector<std::string> paths;
        for (const auto& [path, name] : c.copies) {
            records.emplace_back().SetName(name);
            paths.push_back(path);
        }
        EXPECT_EQ(PreferredCopy(records, paths), c.kept) << paths[0] << records[0].Name();
    }
    // Files at the same start are one file only when their sizes agree too.
    SameFileIndex index;
    index.Add(100, 4096, 0);
    index.Add(200, 4096, 1);
    index.Add(100, 4096, 2);
    index.Add(100, 512, 3);
    index.Add(100, 4096, 4);
    EXPECT_EQ(index.Groups(), (std::vector<std::vector<uint32_t>>{{0, 2, 4}}));
}

}  // namespace
}  // namespace torvane
