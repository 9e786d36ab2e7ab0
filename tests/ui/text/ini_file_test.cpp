#include "ui/text/ini_file.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane::ui {
namespace {

TEST(IniFile, ReadsSectionsAndLinesAsThePrivateProfileFunctionsDo) {
    const IniFile file = IniFile::Parse(
        "\xEF\xBB\xBF"
        "orphan=before any section\r\n"
        "[Messages]\r\n"
        "; a comment\r\n"
        "  MSG0501 =  a=b  \r\n"
        "MSG0501=second wins nothing\r\n"
        "msg0501=other case\r\n"
        "\r\n"
        "Francais\r\n"
        "[ Spaced ]\n"
        "key=\"quoted\"\r"
        "[Messages]\n"
        "MSG0999=in a repeated section\n"
        "[Unclosed\n");

    EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"Messages", "Spaced"}));
    const std::optional<IniSection> messages = file.FindSection("Messages");
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->entries.size(), 4u);
    EXPECT_EQ(messages->entries[0].key, "MSG0501");
    EXPECT_EQ(messages->entries[0].value, "a=b");
    EXPECT_EQ(messages->entries[2].key, "msg0501");
    EXPECT_EQ(messages->entries[3].key, "Francais");
    EXPECT_FALSE(messages->entries[3].hasEquals);

    EXPECT_EQ(file.Value("Messages", "MSG0501"), "a=b");
    EXPECT_EQ(file.Value("Messages", "MSG0999"), std::nullopt);
    EXPECT_EQ(file.Value("messages", "MSG0501"), std::nullopt);
    EXPECT_EQ(file.Value("Spaced", "key"), "quoted");
    EXPECT_EQ(file.Value("Spaced", "[Unclosed"), std::nullopt);
    EXPECT_FALSE(file.FindSection("Unclosed"));
}

TEST(IniFile, SetValueChangesOneLineAndKeepsTheRest) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        // an existing key, indented, with comments and CRLF around it
        {"\xEF\xBB\xBF; mine\r\n[DefaultLanguage]\r\n  Default = English \r\n\r\n[Languages]\r\n"
         "English=English\r\n",
         "\xEF\xBB\xBF; mine\r\n[DefaultLanguage]\r\nDefault=Deutsch\r\n\r\n[Languages]\r\n"
         "English=English\r\n"},
        // a key without "=" counts as the key
        {"[DefaultLanguage]\nDefault\n", "[DefaultLanguage]\nDefault=Deutsch\n"},
        // a new key goes after the section's last entry, before the blank line
        {"[DefaultLanguage]\nOther=1\n\n[Languages]\n",
         "[DefaultLanguage]\nOther=1\nDefault=Deutsch\n\n[Languages]\n"},
        // only the first of two sections of the name is changed
        {"[DefaultLanguage]\n[DefaultLanguage]\nDefault=English\n",
         "[DefaultLanguage]\nDefault=Deutsch\n[DefaultLanguage]\nDefault=English\n"},
        // a new section at the end, also after a last line without an ending
        {"[Languages]\nEnglish=English",
         "[Languages]\nEnglish=English\n[DefaultLanguage]\n"
         "Default=Deutsch\n"},
        {"", "[DefaultLanguage]\nDefault=Deutsch\n"},
        // case-sensitive: "default" is another key
        {"[DefaultLanguage]\r\ndefault=English",
         "[DefaultLanguage]\r\ndefault=English\r\n"
         "Default=Deutsch\r\n"},
    };
    for (const Case& c : cases) {
        IniFile file = IniFile::Parse(c.before);
        EXPECT_EQ(file.Text(), c.before);
        file.SetValue("DefaultLanguage", "Default", "Deutsch");
        EXPECT_EQ(file.Text(), c.after) << c.before;
    }
}

}  // namespace
}  // namespace torvane::ui
