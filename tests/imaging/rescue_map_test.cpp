// The rescue map: merging of areas with their byte and area counts, and the mapfile text, both
// ways, including maps written by GNU ddrescue and malformed ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/rescue_map.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

std::string Blocks(const RescueMap& map) {
    std::string text;
    map.ForEach([&](const RescueArea& area) {
        text += std::to_string(area.pos) + "+" + std::to_string(area.size) +
                static_cast<char>(area.status) + " ";
    });
    return text;
}

TEST(RescueMap, SetSplitsAndMergesAndKeepsTheCounts) {
    RescueMap map(1000);
    map.Set(100, 100, AreaStatus::kFinished);
    map.Set(300, 100, AreaStatus::kFinished);
    map.Set(150, 10, AreaStatus::kBadSector);
    EXPECT_EQ(Blocks(map), "0+100? 100+50+ 150+10- 160+40+ 200+100? 300+100+ 400+600? ");
    EXPECT_EQ(map.BytesWith(AreaStatus::kFinished), 190u);
    EXPECT_EQ(map.AreasWith(AreaStatus::kFinished), 3u);
    EXPECT_EQ(map.AreasWith(AreaStatus::kNonTried), 3u);
    // Filling the gaps merges everything into one block.
    map.Set(0, 1000, AreaStatus::kFinished);
    EXPECT_EQ(Blocks(map), "0+1000+ ");
    EXPECT_EQ(map.AreasWith(AreaStatus::kFinished), 1u);
    EXPECT_EQ(map.AreasWith(AreaStatus::kBadSector), 0u);
    EXPECT_EQ(map.BytesWith(AreaStatus::kNonTried), 0u);
    // Clamped to the map's end.
    map.Set(990, 100, AreaStatus::kBadSector);
    EXPECT_EQ(Blocks(map), "0+990+ 990+10- ");
    RescueArea area;
    ASSERT_TRUE(map.NextArea(0, AreaStatus::kBadSector, &area));
    EXPECT_EQ(area.pos, 990u);
    EXPECT_FALSE(map.NextArea(0, AreaStatus::kNonTried, &area));
}

TEST(RescueMap, ReadsDdrescueMapsAndWritesWhatItReads) {
    // As ddrescue writes them: comments, a status line with current_pass, decimal and hex.
    const std::string text =
        "# Mapfile. Created by GNU ddrescue version 1.27\n"
        "# Command line: ddrescue /dev/sdb disk.img disk.img.map\n"
        "# current_pos  current_status  current_pass\n"
        "0x00100000     *               1\n"
        "#      pos        size  status\n"
        "0x00000000  0x00080000  +\n"
        "0x00080000  0x00000200  -\n"
        "524800  0x0007FE00  /\n"
        "0x00100000  0x00010000  *\n";
    RescueMap map;
    std::string error;
    ASSERT_EQ(ParseRescueMap(text, 0x200000, &map, &error), 0) << error;
    EXPECT_EQ(map.phase, RescuePhase::kTrimming);
    EXPECT_EQ(map.currentPos, 0x100000u);
    EXPECT_EQ(Blocks(map), "0+524288+ 524288+512- 524800+523776/ 1048576+65536* 1114112+983040? ");

    RescueMap again;
    ASSERT_EQ(ParseRescueMap(FormatRescueMap(map, "test"), 0x200000, &again, &error), 0) << error;
    EXPECT_EQ(Blocks(again), Blocks(map));
    EXPECT_EQ(again.phase, map.phase);
    EXPECT_EQ(again.pass, map.pass);

    testing::TempDir dir;
    ASSERT_EQ(SaveRescueMap(dir / "x.map", map, "test"), 0);
    RescueMap loaded;
    ASSERT_EQ(LoadRescueMap(dir / "x.map", 0x200000, &loaded, &error), 0) << error;
    EXPECT_EQ(Blocks(loaded), Blocks(map));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.map.tmp"));
}

TEST(RescueMap, RefusesMalformedMapsSayingWhichLine) {
    struct Case {
        const char* text;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"", "no status line"},
        {"# only comments\n", "no status line"},
        {"0 ?\n0 100 x\n", "line 2"},                   // unknown status
        {"0 Q\n", "line 1"},                            // unknown current status
        {"0 ?\n0 100\n", "line 2"},                     // missing status
        {"0 ?\n0 100 + extra\n", "line 2"},             // too many fields
        {"0 ?\n0 0x1000 +\n0x800 0x10 -\n", "line 3"},  // overlaps
        {"0 ?\n0 0x2000 +\n", "line 2"},                // past the source's end
        {"0 ?\n0xFFFFFFFFFFFFFFFF 2 +\n", "line 2"},    // overflows
        {"0 ?\n0x1FFFFFFFFFFFFFFFFF 2 +\n", "line 2"},  // number too large
        {"0 ?\n12z 2 +\n", "line 2"},                   // not a number
        {"0 ? 0\n", "line 1"},                          // pass 0
    };
    for (const Case& c : cases) {
        RescueMap map(0x1000);
        std::string error;
        EXPECT_NE(ParseRescueMap(c.text, 0x1000, &map, &error), 0) << c.text;
        EXPECT_NE(error.find(c.line), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(map.size(), 0x1000u) << "a refused map leaves the old one";
    }
}

}  // namespace
}  // namespace torvane
