// The relation text and the directory-info entries: round trips and damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/binary.h"
#include "results/directory_info.h"
#include "results/relation.h"

namespace torvane {
namespace {

TEST(RelationText, WritesEntriesInKeyOrderAndReadsThemBack) {
    RelationMap map;
    map[MakeRelationKey(40, 1)] = {3};
    map[5] = {1, 2, 7};
    const std::string text = FormatRelationText(map);
    EXPECT_EQ(text, " | 5 - [1,2,7] | 4294967336 - [3]");

    RelationMap back;
    ParseRelationText(text, &back);
    EXPECT_EQ(back, map);
    EXPECT_EQ(RelationFolder(4294967336ULL), 40u);
    EXPECT_EQ(RelationDepth(4294967336ULL), 1u);
}

TEST(RelationText, ReadsWellFormedAndDamagedTexts) {
    struct Case {
        const char* text;
        RelationMap expected;
    };
    const Case cases[] = {
        {"", {}},
        {" | 5 - [1,2]", {{5, {1, 2}}}},
        {" | 5 - [1] | 5 - [9]", {{5, {9}}}},  // the list read last wins
        {" | 18446744073709551615 - [2147483647]", {{~0ULL, {2147483647}}}},
        {" | 99999999999999999999999 - [1]", {{~0ULL, {1}}}},  // a key too large saturates
        // Cut off inside a list: the numbers ended by "," stay, the cut one is dropped.
        {" | 5 - [1,2] | 6 - [3,4", {{5, {1, 2}}, {6, {3}}}},
        {" | 5 - [1,2] | 6 - ", {{5, {1, 2}}}},
        {" | 5 - [1,2] | 6", {{5, {1, 2}}}},
        // Numbers that cannot name a record are dropped, the rest of the list is kept.
        {" | 5 - [0,-3,x,4,99999999999]", {{5, {4}}}},
        {" | 5 - []", {{5, {}}}},
        {"garbage | 7 - [ 8 ,9]tail", {{7, {8, 9}}}},
        {" | 5 - [1, | 6 - [2]", {{5, {1}}}},
    };
    for (const Case& c : cases) {
        RelationMap map;
        ParseRelationText(c.text, &map);
        EXPECT_EQ(map, c.expected) << '"' << c.text << '"';
    }
}

TEST(DirectoryInfo, EntriesRoundTripAndAPartialTailIsIgnored) {
    std::vector<uint8_t> bytes(2 * kDirectoryInfoSize + 100, 0xEE);
    const DirectoryInfo first{40, 3, "Photos"};
    DirectoryInfo second{0xFFFFFFFF, 7, std::string(300, 'n')};
    EncodeDirectoryInfo(first,
                        std::span<uint8_t, kDirectoryInfoSize>(bytes.data(), kDirectoryInfoSize));
    EncodeDirectoryInfo(second, std::span<uint8_t, kDirectoryInfoSize>(
                                    bytes.data() + kDirectoryInfoSize, kDirectoryInfoSize));
    EXPECT_EQ(LoadLe32(bytes, 0), 40u);
    EXPECT_EQ(LoadLe32(bytes, 4), 3u);
    EXPECT_EQ(bytes[8], 'P');
    EXPECT_EQ(bytes[8 + 6], 0);

    std::vector<DirectoryInfo> entries;
    ParseDirectoryInfo(bytes, &entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].folderId, 40u);
    EXPECT_EQ(entries[0].recordNumber, 3u);
    EXPECT_EQ(entries[0].name, "Photos");
    EXPECT_EQ(entries[1].folderId, 0xFFFFFFFFu);
    EXPECT_EQ(entries[1].name, std::string(259, 'n'));

    // A name field without any terminator still reads as at most 259 bytes.
    std::vector<uint8_t> unterminated(kDirectoryInfoSize, 'z');
    entries.clear();
    ParseDirectoryInfo(unterminated, &entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name.size(), 259u);
}

}  // namespace
}  // namespace torvane
