#include "ui/text/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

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

    const std::vector<IniSection> sections = file.Sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "Messages");
    EXPECT_EQ(sections[1].name, "Spaced");
    EXPECT_EQ(sections[0].entries.size(), 4u);  // the repeated section adds nothing
    const std::vector<IniEntry> messages = file.Entries("Messages");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].key, "MSG0501");
    EXPECT_EQ(messages[0].value, "a=b");
    EXPECT_EQ(messages[2].key, "msg0501");
    EXPECT_EQ(messages[3].key, "Francais");
    EXPECT_FALSE(messages[3].hasEquals);

    EXPECT_EQ(file.Value("Messages", "MSG0501"), "a=b");
    EXPECT_EQ(file.Value("Messages", "MSG0999"), std::nullopt);
    EXPECT_EQ(file.Value("messages", "MSG0501"), std::nullopt);
    EXPECT_EQ(file.Value("Spaced", "key"), "quoted");
    EXPECT_EQ(file.Value("Spaced", "[Unclosed"), std::nullopt);
    EXPECT_FALSE(file.HasSection("Unclosed"));
    EXPECT_TRUE(file.HasSection("Spaced"));
}

TEST(IniFile, RefusesAFileTooLargeToBeASettingsFile) {
    testing::TempDir dir;
    std::ofstream(dir / "huge.ini") << "[Messages]\nMSG0401=Error\n";
    IniFile file = IniFile::Parse("[Old]\nkey=value\n");
    std::filesystem::resize_file(dir / "huge.ini", IniFile::kMaxBytes + 1);
    EXPECT_EQ(IniFile::Load(dir / "huge.ini", &file), err::kFileTooLarge);
    EXPECT_EQ(file.Text(), "");
    std::filesystem::resize_file(dir / "huge.ini", IniFile::kMaxBytes);
    EXPECT_EQ(IniFile::Load(dir / "huge.ini", &file), err::kSuccess);
    EXPECT_EQ(file.Value("Messages", "MSG0401"), "Error");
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
