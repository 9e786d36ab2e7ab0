// UTF-8 / UTF-16 conversion, including the damaged input that names on disks often are.
#include <gtest/gtest.h>

#include "platform/text.h"

namespace torvane {
namespace {

TEST(Text, ValidTextRoundTrips) {
    for (const char* text : {"", "plain.txt", "Fotoğraf_ümlaut.jpg", "日本語のファイル.doc",
                             "emoji \xF0\x9F\x93\xB7 photo.png", "\xEF\xBF\xBD"}) {
        const std::u16string wide = Utf8ToUtf16(text);
        EXPECT_EQ(Utf16ToUtf8(wide), text);
        EXPECT_TRUE(IsValidUtf8(text)) << text;
    }
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x93\xB7"), (std::u16string{0xD83D, 0xDCF7}));
    EXPECT_EQ(Utf8ToUtf16("\xC3\xA9"), std::u16string{0x00E9});
}

TEST(Text, DamagedInputBecomesReplacementCharacters) {
    struct Case {
        std::string_view input;
        std::u16string expected;
    };
    for (const Case& c : {
             Case{"a\x80z", u"a\uFFFDz"},          // stray continuation byte
             Case{"\xC0\xAF", u"\uFFFD"},          // overlong "/"
             Case{"\xED\xA0\x80", u"\uFFFD"},      // encoded surrogate
             Case{"\xF4\x90\x80\x80", u"\uFFFD"},  // past U+10FFFF
             Case{"ab\xE6\x97", u"ab\uFFFD"},      // cut-off sequence at the end
             Case{"\xE6\x97"
                  "x",
                  u"\uFFFDx"},                   // cut-off sequence in the middle
             Case{"\xFF\xFE", u"\uFFFD\uFFFD"},  // bytes that never start a sequence
         }) {
        EXPECT_EQ(Utf8ToUtf16(c.input), c.expected);
        EXPECT_FALSE(IsValidUtf8(c.input));
    }
    // Unpaired surrogates from UTF-16 names.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
}

TEST(Text, TruncationNeverSplitsACharacter) {
    const std::string text = "ab\xC3\xA9\xE6\x97\xA5";  // a b é 日
    struct Case {
        size_t limit;
        std::string_view expected;
    };
    for (const Case& c :
         {Case{0, ""}, Case{2, "ab"}, Case{3, "ab"}, Case{4, "ab\xC3\xA9"}, Case{5, "ab\xC3\xA9"},
          Case{6, "ab\xC3\xA9"}, Case{7, text}, Case{100, text}}) {
        EXPECT_EQ(TruncateUtf8(text, c.limit), c.expected) << "limit " << c.limit;
    }
}

TEST(Text, CaseFoldingTouchesAsciiOnly) {
    EXPECT_EQ(ToLowerAscii("IMG_0001.JPG \xC3\x89"), "img_0001.jpg \xC3\x89");
    EXPECT_EQ(ToUpperAscii("read me.txt"), "READ ME.TXT");
}

}  // namespace
}  // namespace torvane
