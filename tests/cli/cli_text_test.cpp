/*
 * Checks the text that command-line output is built from, and the parsing of type choices into
 * filters, by comparing results with fixed strings. The tests share no state. Only the progress
 * line needs a terminal, so its test opens a pseudo-terminal, draws on one end and reads the
 * other.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/json_text.h"
#include "cli/listing.h"
#include "cli/progress_line.h"
#include "cli/type_choice.h"
#include "platform/text.h"
#include "platform/time.h"

namespace torvane::cli {
namespace {

struct JsonCase {
    std::string text;
    std::string json;
};

// Names come from disks: whatever bytes they hold, the output must stay one valid JSON string.
TEST(JsonStringTest, EscapesEveryByteAJsonParserWouldReject) {
    // The explicit length 3 keeps the embedded NUL, where a plain literal would end. The bytes FF
    // and FE each become their own U+FFFD (EF BF BD), while the cut-off pair E6 97 becomes a
    // single one.
    const JsonCase cases[] = {
        {"plain.jpg", "\"plain.jpg\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\x01\x1f\x7f\n\t\r", "\"\\u0001\\u001f\\u007f\\n\\t\\r\""},
        {"Fotoğraf_日本", "\"Fotoğraf_日本\""},
        {"bad\xff\xfe.txt", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD.txt\""},
        {"cut\xE6\x97", "\"cut\xEF\xBF\xBD\""},
    };
    for (const JsonCase& c : cases)
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(JsonStringTest, BuildsObjectsWithNullForMissingTimes) {
    JsonObject object;
    object.Add("name", "a")
        .Add("size", uint64_t{7})
        .Add("deleted", true)
        .AddNullable("created", {});
    EXPECT_EQ(object.Text(), "{\"name\":\"a\",\"size\":7,\"deleted\":true,\"created\":null}");
}

TEST(ListingTextTest, WritesTimesAsIsoOrNothing) {
    // The 0 after the month is not the day; the 3 is, as the expected date shows.
    SystemTime time{2014, 7, 0, 3, 9, 5, 0, 0};
    FileTime fileTime = 0;
    ASSERT_TRUE(SystemTimeToFileTime(time, &fileTime));
    EXPECT_EQ(IsoFileTime(fileTime), "2014-07-03T09:05:00");
    EXPECT_EQ(IsoFileTime(0), std::nullopt);
    EXPECT_EQ(IsoFileTime(~uint64_t{0}), std::nullopt);
    EXPECT_EQ(ListFileTime(0), "----");
    EXPECT_EQ(PrintableText("a\x1b[2Jb\n"), "a?[2Jb?");
    // The C1 controls (U+0080 to U+009F) include CSI, which some terminals obey like ESC [.
    EXPECT_EQ(PrintableText("a\xC2\x9B"
                            "2J\xC2\x85"
                            "b\xC2\xA0"),
              "a?2J?b\xC2\xA0");
}

// A name longer than the terminal is cut to fit, between characters, never inside one.
TEST(ProgressLineTest, CutsALongNameToTheTerminalAtACharacterBoundary) {
    int controller = -1;
    int terminal = -1;
    winsize size{};
    size.ws_col = 20;
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, &size), 0);
    FILE* out = fdopen(terminal, "w");
    ASSERT_NE(out, nullptr);
    {
        // The inner block destroys the line while its stream is still open.
        ProgressLine line(out);
        ASSERT_TRUE(line.enabled());
        line.Show("1/2 files, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.jpg");
    }
    // This flushes the stream and closes the terminal descriptor with it, so only the controller
    // is left to close.
    std::fclose(out);
    // A read may return part of the output; the terminal side is closed, so reading ends with
    // an error (EIO) once everything written has been read.
    std::string shown;
    char chunk[256];
    for (ssize_t got; (got = read(controller, chunk, sizeof chunk)) > 0;)
        shown.append(chunk, static_cast<size_t>(got));
    close(controller);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(IsValidUtf8(shown)) << shown;
    // In bytes, the prefix takes 11 and each character 3: two end at 17, a third would reach 20,
    // the terminal's full width. The closing "\r" proves that nothing of the third was written.
    EXPECT_EQ(shown.find("\r1/2 files, \xE6\x97\xA5\xE6\x9C\xAC\r"), 0u) << shown;
}

TEST(TypeChoiceTest, TurnsCategoryNamesIntoTheSearchFilter) {
    std::string filter;
    std::string error;
    ASSERT_TRUE(FilterForTypes("photo,other", &filter, &error));
    EXPECT_NE(filter.find("*.jpg"), std::string::npos);
    EXPECT_EQ(filter.find("*.mp3"), std::string::npos);
    EXPECT_NE(filter.find("*.other"), std::string::npos);
    EXPECT_NE(DefaultFilter().find("*.zip"), std::string::npos);
    EXPECT_NE(DefaultFilter().find("*.other"), std::string::npos);

    // One unknown or empty entry rejects the whole choice, even beside a valid "photo", and the
    // error must list the six accepted names.
    for (const char* bad : {"pictures", "", "photo,", "photo,,audio"}) {
        EXPECT_FALSE(FilterForTypes(bad, &filter, &error)) << bad;
        EXPECT_NE(error.find("photo, audio, video, document, archive, other"), std::string::npos);
    }
}

TEST(TypeChoiceTest, AcceptsOnlyPatternsOfTheFormStarDotExtension) {
    std::string filter;
    std::string error;
    ASSERT_TRUE(FilterFromPatterns("*.JPG|*.png", &filter, &error));
    EXPECT_EQ(filter, "*.jpg|*.png");
    // A single bad pattern fails the whole list: "*.jpg|" ends in an empty pattern, and
    // "*.jpg|png" lacks the star and dot in its second.
    for (const char* bad : {"", "jpg", "*.", "*.jpg|", "*.j pg", "*.jpg|png", "*.*", "*.a/b"})
        EXPECT_FALSE(FilterFromPatterns(bad, &filter, &error)) << bad;
}

}  // namespace
}  // namespace torvane::cli
