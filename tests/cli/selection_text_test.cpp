// The small languages of picking files: globs, sizes as people type them, the order of names,
// and the lines of a list written by list --json, read back whatever a user did to them.
#include <gtest/gtest.h>

#include <string>

#include "cli/json_text.h"
#include "cli/listed_files.h"
#include "cli/size_text.h"
#include "workflow/file_selection.h"

namespace torvane::cli {
namespace {

TEST(GlobTest, StarsStayInOneFolderUnlessDoubled) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"*.jpg", "Holiday.JPG", true},
        {"IMG_????.jpg", "img_0042.jpg", true},
        {"IMG_????.jpg", "img_042.jpg", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"/Old Projects/*", "/Old Projects/plan.txt", true},
        {"/Old Projects/*", "/Old Projects/src/main.c", false},
        {"/Old Projects/**", "/Old Projects/src/lib/util.c", true},
        {"/**/util.c", "/Old Projects/src/lib/util.c", true},
        {"/**/util.c", "/util.c", false},
        {"/*/?.c", "/a/b.c", true},
        {"/?", "//", false},
        {"**", "/any/depth/at/all", true},
        {"a*b*c*d*e*f*g", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"fotoğraf*", "Fotoğraf_1.jpg", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workflow::GlobMatches(c.pattern, c.text), c.matches)
            << c.pattern << " " << c.text;
}

TEST(GlobTest, APathNamingAFolderTakesWhatIsBelowIt) {
    workflow::FileSelection selection;
    selection.paths = {"Old Projects", "/Pictures/"};
    FoundFile record;
    record.SetName("util.c");
    EXPECT_TRUE(selection.Takes(record, "/Old Projects/src/lib/"));
    EXPECT_TRUE(selection.Takes(record, "/Pictures/"));
    EXPECT_FALSE(selection.Takes(record, "/Old Projects Backup/"));
    EXPECT_FALSE(selection.Takes(record, "/"));
    selection.paths = {"*/util.c"};
    EXPECT_TRUE(selection.Takes(record, "/src/"));
    EXPECT_FALSE(selection.Takes(record, "/src/lib/"));
}

TEST(NaturalOrderTest, SortsRunsOfDigitsByTheirValue) {
    EXPECT_TRUE(workflow::NaturalLess("540779.jpg", "1467141.jpg"));
    EXPECT_FALSE(workflow::NaturalLess("1467141.jpg", "540779.jpg"));
    EXPECT_TRUE(workflow::NaturalLess("file2", "file10"));
    EXPECT_TRUE(workflow::NaturalLess("Apple", "banana"));
    EXPECT_TRUE(workflow::NaturalLess("a7", "a007b"));
    // A strict order: equal names are not less, names equal but for case are ordered once.
    EXPECT_FALSE(workflow::NaturalLess("same", "same"));
    EXPECT_NE(workflow::NaturalLess("A", "a"), workflow::NaturalLess("a", "A"));
    EXPECT_NE(workflow::NaturalLess("007", "7"), workflow::NaturalLess("7", "007"));
}

TEST(SizeTextTest, ReadsSizesAsPeopleTypeThem) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"4096", true, 4096},
        {"64k", true, 65536},
        {"64K", true, 65536},
        {"1.5M", true, 1572864},
        {"2GiB", true, 2147483648},
        {"3G", true, 3221225472},
        {"1T", true, 1099511627776},
        {"100B", true, 100},
        {"18446744073709551615", true, 18446744073709551615ULL},
        {"18446744073709551616", false, 0},
        {"17179869184G", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
        {"k", false, 0},
        {"-1", false, 0},
        {"1.M", false, 0},
        {"12 M", false, 0},
        {"5X", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t bytes = 7;
        EXPECT_EQ(ParseSizeText(c.text, &bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

TEST(ListedFilesTest, ReadsBackTheLinesListWrites) {
    JsonObject written;
    written.Add("name", "say \"hi\"\\\t日本.txt")
        .Add("path", "/a/b/")
        .Add("size", uint64_t{5000})
        .AddNullable("modified", std::nullopt)
        .Add("deleted", true)
        .Add("entrySector", uint64_t{2058});
    workflow::ListedFile listed;
    std::string error;
    ASSERT_TRUE(ParseListedLine(written.Text(), &listed, &error)) << error;
    EXPECT_EQ(listed, (workflow::ListedFile{"say \"hi\"\\\t日本.txt", "/a/b/", 5000, 2058}));
    // Escapes a user's editor may write instead of the characters.
    ASSERT_TRUE(ParseListedLine(
        R"( { "entrySector" : 1, "size":2, "path":"\/", "name":"\u65e5\ud83d\ude00" } )", &listed,
        &error))
        << error;
    EXPECT_EQ(listed.name, "日😀");
    EXPECT_EQ(listed.path, "/");
}

TEST(ListedFilesTest, RefusesLinesThatAreNotWholeListedFiles) {
    const char* cases[] = {
        R"({"name":"a","path":"/","size":1})",
        R"({"name":"a","path":"/","size":"1","entrySector":2})",
        R"({"name":1,"path":"/","size":1,"entrySector":2})",
        R"({"name":"a","path":"/","size":1,"entrySector":2} x)",
        R"({"name":"a","path":"/","size":1,"entrySector":2)",
        R"({"name":"a\ud800","path":"/","size":1,"entrySector":2})",
        R"({"name":"a\q","path":"/","size":1,"entrySector":2})",
        R"({"name":"a","path":"/","size":99999999999999999999,"entrySector":2})",
        R"({"name":"a","path":"/","size":1,"entrySector":2,"x":[1]})",
        "[]",
        "",
        "{\"name\":\"a\xff\",\"path\":\"/\",\"size\":1,\"entrySector\":2}",
    };
    for (const char* line : cases) {
        workflow::ListedFile listed;
        std::string error;
        EXPECT_FALSE(ParseListedLine(line, &listed, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

}  // namespace
}  // namespace torvane::cli
