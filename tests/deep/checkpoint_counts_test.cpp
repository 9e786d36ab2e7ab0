// The "Checkpoints" file beside a deep scan's logs: the two newest positions with their record
// counts, and damaged files that give no position instead of a wrong one.
#include "deep/checkpoint_counts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

CheckpointCounts Counts(uint64_t n) {
    return {SweepState{n, 1000 - n, n / 2, n * 3, n + 7}, n + 1, n + 2, n + 3};
}

TEST(CheckpointCountsTest, KeepsTheTwoNewestPositionsDurably) {
    testing::TempDir temp;
    bool found = true;
    EXPECT_FALSE(FindCheckpoint(temp.path(), Counts(1).sweep, &found).has_value());
    EXPECT_FALSE(found);

    for (const uint64_t n : {1, 2, 3})
        ASSERT_EQ(WriteCheckpoint(temp.path(), Counts(n)), 0);
    EXPECT_FALSE(fs::exists(temp.path() / "Checkpoints.tmp"));
    EXPECT_EQ(FindCheckpoint(temp.path(), Counts(3).sweep, &found), Counts(3));
    EXPECT_TRUE(found);
    EXPECT_EQ(FindCheckpoint(temp.path(), Counts(2).sweep, &found), Counts(2));
    EXPECT_FALSE(FindCheckpoint(temp.path(), Counts(1).sweep, &found).has_value());
    EXPECT_TRUE(found);
}

TEST(CheckpointCountsTest, DamagedFilesGiveOnlyTheirWholeEntries) {
    const CheckpointCounts entries[] = {Counts(5), Counts(6)};
    const std::vector<uint8_t> bytes = EncodeCheckpoints(entries);
    ASSERT_EQ(ParseCheckpoints(bytes), std::vector<CheckpointCounts>(entries, entries + 2));

    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(ParseCheckpoints(cut), std::vector<CheckpointCounts>{Counts(5)});
    std::vector<uint8_t> foreign = bytes;
    foreign[0] ^= 1;
    EXPECT_TRUE(ParseCheckpoints(foreign).empty());
    EXPECT_TRUE(ParseCheckpoints(std::vector<uint8_t>(3, 'T')).empty());

    // A file longer than two entries is not one of ours: no position, though the file is there.
    testing::TempDir temp;
    std::vector<uint8_t> longer = bytes;
    longer.resize(bytes.size() + 64);
    std::ofstream(temp.path() / kCheckpointFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(longer.data()),
               static_cast<std::streamsize>(longer.size()));
    bool found = false;
    EXPECT_FALSE(FindCheckpoint(temp.path(), Counts(5).sweep, &found).has_value());
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace torvane
