// The file-type vocabulary: whole-pattern membership, type map aliases, filters, icons and dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file_types.h"
#include "results/log_names.h"
#include "results/result_display.h"
#include "results/type_selection.h"

namespace torvane {
namespace {

TEST(FileTypes, MembershipIsOneWholePatternRegardlessOfCase) {
    struct Case {
        const char* extension;
        std::string_view list;
        bool in;
    };
    const Case cases[] = {
        {"jpg", PhotoTypeList, true},   {"JPG", PhotoTypeList, true},
        {"Raf", PhotoTypeList, true},   {"bmp", PhotoTypeList, true},  // the first pattern
        {"WebP", PhotoTypeList, true},                                 // the last pattern
        {"flac", AudioTypeList, true},                                 // the last pattern
        {"ra", PhotoTypeList, false},                                  // not inside "*.raf"
        {"c", PhotoTypeList, false},                                   // not inside "*.crw"
        {"ra", AudioTypeList, true},    {"p", OfficeTypeList, false},
        {"p", ZipTypeList, false},      {"", ZipTypeList, false},  // the empty extension
        {"", AllTypeList(), false},     {"*.jpg", PhotoTypeList, false},
        {"jpg|", PhotoTypeList, false}, {"jp", PhotoTypeList, false},
        {"jpgx", PhotoTypeList, false}, {"mp3", PhotoTypeList, false},
        {"xyz", AllTypeList(), false},  {"rm", VideoTypeList, true},
        {"rm", AudioTypeList, true},    {"gz", "*.tar|*.gz", true},
        {"gz", "*.tar.gz", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtensionInList(c.extension, c.list), c.in) << c.extension << " in " << c.list;
    }
}

TEST(FileTypes, AllTypeListJoinsTheListsInItsOwnOrder) {
    // Office comes before video here, while the filter for an empty selection has video before
    // office, so the two texts are not interchangeable.
    const std::string expected = std::string(PhotoTypeList) + "|" + std::string(AudioTypeList) +
                                 "|" + std::string(OfficeTypeList) + "|" +
                                 std::string(VideoTypeList) + "|" + std::string(ZipTypeList);
    EXPECT_EQ(AllTypeList(), expected);
}

TEST(FileTypes, ExtensionIsTheTextAfterTheLastDot) {
    // Tells "name." from "README": both give an empty extension, but only the first has a dot.
    bool hasDot = false;
    EXPECT_EQ(ExtensionAfterLastDot("a.tar.gz", &hasDot), "gz");
    EXPECT_TRUE(hasDot);
    EXPECT_EQ(ExtensionAfterLastDot("name.", &hasDot), "");
    EXPECT_TRUE(hasDot);
    EXPECT_EQ(ExtensionAfterLastDot("README", &hasDot), "");
    EXPECT_FALSE(hasDot);
}

TEST(TypeMap, FilesResultsUnderAliasedLowerCaseExtensions) {
    const char* names[] = {"IMG.JPEG", "README", "b.jpg", "c.Tiff", "d.docx", "e.htm",
                           "f.",       "g.mp3",  "h.m4p", "i.scr",  "j.MIDI"};
    // The map stores pointers into this vector, so it is filled completely first; growing it later
    // could move the records and leave the pointers dangling.
    std::vector<FoundFile> results;
    for (const char* name : names) {
        results.emplace_back();
        results.back().SetName(name);
    }
    TypeMap map;
    // An entry from an earlier run, to show that building starts from an empty map.
    map["stale"].push_back(nullptr);
    BuildTypeMap(results, &map);

    EXPECT_EQ(map.count("stale"), 0u);
    ASSERT_EQ(map["jpg"].size(), 2u);
    // Entries under one key keep the order of the results: "IMG.JPEG" at index 0, then "b.jpg" at
    // index 2.
    EXPECT_EQ(map["jpg"][0], &results[0]);
    EXPECT_EQ(map["jpg"][1], &results[2]);
    // Names without a dot and names ending in one share this key, whose spelling is part of the
    // interface.
    EXPECT_EQ(map["unknow"], (std::vector<const FoundFile*>{&results[1], &results[6]}));
    EXPECT_EQ(map["tif"].size(), 1u);
    EXPECT_EQ(map["doc"].size(), 1u);
    EXPECT_EQ(map["html"].size(), 1u);
    EXPECT_EQ(map["mp3"].size(), 1u);
    EXPECT_EQ(map["m4a"].size(), 1u);
    EXPECT_EQ(map["pcx"].size(), 1u);
    EXPECT_EQ(map["mid"].size(), 1u);
}

TEST(SelectedTypes, AddReplacesRemoveDropsAndTheFilterFollowsKeyOrder) {
    // Only the addresses of the two integers matter: the map remembers which box a type was chosen
    // from.
    int photoBox = 0;
    int otherBox = 0;
    SelectedTypeMap selection;
    EXPECT_EQ(BuildTypeFilter(selection), AllCategoriesFilter());

    // The empty pieces after "bmp" add nothing, which is why the size below is 3: gif, bmp and
    // other.
    AddSelectedTypes(selection, "gif|bmp||", &photoBox);
    AddSelectedTypes(selection, "other", &otherBox);
    // Adding a type again hands it to the new box without creating a second entry.
    AddSelectedTypes(selection, "gif", &otherBox);
    EXPECT_EQ(selection.size(), 3u);
    EXPECT_EQ(selection["gif"], &otherBox);
    EXPECT_EQ(selection["bmp"], &photoBox);
    // The order comes from the sorted keys, not from the order of adding, where gif was first.
    EXPECT_EQ(BuildTypeFilter(selection), "*.bmp|*.gif|*.other");

    // Removing a type that is not selected does nothing.
    RemoveSelectedTypes(selection, "gif|absent");
    EXPECT_EQ(BuildTypeFilter(selection), "*.bmp|*.other");
    RemoveSelectedTypes(selection, "bmp|other");
    EXPECT_TRUE(selection.empty());
}

TEST(SelectedTypes, EmptySelectionFilterStartsWithPicturesAndEndsWithIso) {
    const std::string filter = BuildTypeFilter(SelectedTypeMap{});
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(filter.rfind(PhotoTypeList, 0), 0u);
    EXPECT_TRUE(filter.ends_with("|*.iso"));
    EXPECT_EQ(filter, std::string(PhotoTypeList) + "|" + std::string(AudioTypeList) + "|" +
                          std::string(VideoTypeList) + "|" + std::string(OfficeTypeList) + "|" +
                          std::string(ZipTypeList));
}

TEST(ResultDisplay, IconRulesApplyInOrder) {
    struct Case {
        const char* extension;
        bool contentOk;
        const char* icon;
    };
    const Case cases[] = {
        {"Folder", false, "FileIcon/folder.png"}, {"EXE", true, "FileIcon/exe.png"},
        {"exe", false, "FileIcon/exe_error.png"}, {"JPG", true, "FileIcon/image.png"},
        {"rm", true, "FileIcon/music.png"},  // audio is checked before video
        {"doc", false, "FileIcon/doc_error.png"}, {"mkv", true, "FileIcon/video.png"},
        {"iso", true, "FileIcon/zip.png"},        {"xyz", false, "FileIcon/default_error.png"},
        {"", true, "FileIcon/default.png"},   // the empty extension is in no list
        {"c", true, "FileIcon/default.png"},  // not a picture because of "*.crw"
        {"ra", true, "FileIcon/music.png"},   // not a picture because of "*.raf"
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileIconFor(c.extension, c.contentOk), c.icon) << c.extension;
}

TEST(ResultDisplay, FileTimeHasAnUnpaddedDateAndATwoDigitTime) {
    SystemTime time;
    time.year = 2015, time.month = 1, time.day = 1, time.hour = 8, time.minute = 5;
    time.second = 3;
    FileTime value = 0;
    ASSERT_TRUE(SystemTimeToFileTime(time, &value));
    EXPECT_EQ(FormatFileTime(value), "2015-1-1 08:05:03");
    time.year = 2014, time.month = 7, time.day = 3, time.hour = 9, time.minute = 5;
    time.second = 0;
    ASSERT_TRUE(SystemTimeToFileTime(time, &value));
    EXPECT_EQ(FormatFileTime(value), "2014-7-3 09:05:00");
    // Zero is a valid time, the start of the FileTime range, and not a marker for a missing one.
    EXPECT_EQ(FormatFileTime(0), "1601-1-1 00:00:00");
    // All bits set is past the convertible range, and the failure shows up as an empty text.
    EXPECT_EQ(FormatFileTime(~0ULL), "");
}

TEST(LogNames, OnlyTheMinuteIsPaddedWithABlank) {
    struct Case {
        std::string_view prefix;
        int64_t start;
        uint16_t year, month, day, hour, minute;
        const char* name;
    };
    // In the first case 2015, 3, 3 and 14 are joined without padding to "20153314", then minute 7
    // becomes " 7". Hour 0 in the third case is a single "0".
    const Case cases[] = {
        {kFastLogPrefix, 63, 2015, 3, 3, 14, 7, "Fast_63_20153314 7"},
        {kProFatLogPrefix, 2048, 2024, 12, 31, 9, 45, "Pro_Fat_2048_20241231945"},
        {kProNtfsLogPrefix, 0, 2020, 1, 2, 0, 0, "Pro_Ntfs_0_2020120 0"},
        {kFileTypeLogPrefix, -1, 2021, 10, 10, 23, 59, "File_Type_-1_202110102359"},
    };
    for (const Case& c : cases) {
        SystemTime time;
        time.year = c.year, time.month = c.month, time.day = c.day, time.hour = c.hour;
        time.minute = c.minute;
        EXPECT_EQ(FormatLogName(c.prefix, c.start, time), c.name);
    }
}

}  // namespace
}  // namespace torvane
