#include "ui/text/language_table.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "ui/text/language_files.h"

namespace torvane::ui {
namespace {

using Offered = std::vector<std::pair<std::string, std::string>>;

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

const std::string& Text(const std::string& section, const std::string& key) {
    return LanguageTable::LookUp(LanguageTable::Instance().GetSection(section), key);
}

class LanguageTableTest : public ::testing::Test {
  protected:
    void Load(const std::string& config) {
        WriteFile(configFile(), config);
        LanguageTable::Reset(configFile(), languages());
    }
    std::filesystem::path configFile() const { return dir_ / "config.ini"; }
    std::filesystem::path languages() const { return dir_ / "Languages"; }

    testing::TempDir dir_;
};

TEST_F(LanguageTableTest, OffersTheLanguagesSectionAndLoadsTheChosenFile) {
    WriteFile(languages() / "Deutsch.ini", "[Messages]\nMSG0401=Fehler\n[MessageBox]\nokbtn=OK\n");
    WriteFile(languages() / "German.ini", "[Messages]\nMSG0401=wrong file\n");
    Load(
        "[DefaultLanguage]\nDefault=Deutsch\n[Languages]\nEnglish=English\nDeutsch=German\n"
        "Francais\n");

    LanguageTable& table = LanguageTable::Instance();
    EXPECT_EQ(table.OfferedLanguages(),
              (Offered{{"English", "English"}, {"Deutsch", "German"}, {"Francais", "Francais"}}));
    EXPECT_EQ(table.CurrentLanguage(), "Deutsch");
    EXPECT_EQ(table.LanguageFile(), languages() / "Deutsch.ini");
    EXPECT_EQ(Text("Messages", "MSG0401"), "Fehler");
    EXPECT_EQ(Text("MessageBox", "okbtn"), "OK");
}

TEST_F(LanguageTableTest, SplitsLanguageLinesAtTheFirstEqualsAndKeepsTheFirstOfTwoKeys) {
    const std::string longText(3000, 'x');  // longer than any line buffer of old
    WriteFile(languages() / "English.ini",
              "[Messages]\r\nMSG0501=a=b\r\nMSG0502=first\r\nMSG0502=second\r\n"
              "msg0401=lower case\r\nMSG0503\r\nMSG0504=" +
                  longText + "\r\n");
    Load("[Languages]\nEnglish=English\n");

    EXPECT_EQ(LanguageTable::Instance().CurrentLanguage(), "English");  // no DefaultLanguage
    EXPECT_EQ(Text("Messages", "MSG0501"), "a=b");
    EXPECT_EQ(Text("Messages", "MSG0502"), "first");
    EXPECT_EQ(Text("Messages", "msg0401"), "lower case");
    EXPECT_EQ(Text("Messages", "MSG0401"), "");
    EXPECT_EQ(Text("Messages", "MSG0503"), "MSG0503");
    EXPECT_EQ(Text("Messages", "MSG0504"), longText);
    EXPECT_EQ(Text("messages", "MSG0501"), "");
}

TEST_F(LanguageTableTest, MissingFilesGiveEnglishAndEmptyTextsThatLookUpAdds) {
    LanguageTable::Reset(dir_ / "missing.ini", languages());
    LanguageTable& table = LanguageTable::Instance();
    EXPECT_EQ(table.CurrentLanguage(), "English");
    EXPECT_TRUE(table.OfferedLanguages().empty());
    TextSection& messages = table.GetSection("Messages");
    EXPECT_EQ(LanguageTable::LookUp(messages, "MSG0401"), "");
    EXPECT_EQ(messages.count("MSG0401"), 1u);
}

TEST_F(LanguageTableTest, ReadsAtMost63CharactersOfTheLanguageName) {
    const std::string name63 = "Ü" + std::string(62, 'x');  // characters, not bytes, count
    struct Case {
        std::string config;
        std::string language;
    };
    const Case cases[] = {
        {"[DefaultLanguage]\nDefault=" + name63 + "yz\n", name63},
        {"[DefaultLanguage]\nDefault=\n", "English"},
        {"[DefaultLanguage]\nDefault=\"Deutsch\"\n", "Deutsch"},
        {"[defaultlanguage]\nDefault=Deutsch\n", "English"},
    };
    for (const Case& c : cases) {
        Load(c.config);
        EXPECT_EQ(LanguageTable::Instance().CurrentLanguage(), c.language) << c.config;
    }
}

TEST_F(LanguageTableTest, SetLanguageRewritesOnlyTheDefaultLineAndReloadsIntoTheSameSections) {
    WriteFile(languages() / "English.ini", "[Messages]\nMSG0401=Error\nMSG0402=Confirm\n");
    WriteFile(languages() / "Deutsch.ini", "[Messages]\nMSG0401=Fehler\n");
    const std::string before =
        "; user's own notes\r\n[DefaultLanguage]\r\nDefault = English\r\n\r\n[Languages]\r\n"
        "English=English\r\nDeutsch=Deutsch\r\n";
    Load(before);
    ::chmod(configFile().c_str(), 0640);
    // Run as root (through sudo), the user's file must stay the user's.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(configFile().c_str(), 65534, 65534), 0);
    }
    LanguageTable& table = LanguageTable::Instance();
    TextSection& messages = table.GetSection("Messages");
    ASSERT_EQ(LanguageTable::LookUp(messages, "MSG0401"), "Error");
    struct stat old {};
    ASSERT_EQ(::stat(configFile().c_str(), &old), 0);

    table.SetLanguage("Deutsch");
    EXPECT_EQ(table.CurrentLanguage(), "Deutsch");
    EXPECT_EQ(ReadFile(configFile()),
              "; user's own notes\r\n[DefaultLanguage]\r\nDefault=Deutsch\r\n\r\n[Languages]\r\n"
              "English=English\r\nDeutsch=Deutsch\r\n");
    // The reference taken before the change shows the new language, without the old texts.
    EXPECT_EQ(LanguageTable::LookUp(messages, "MSG0401"), "Fehler");
    EXPECT_EQ(LanguageTable::LookUp(messages, "MSG0402"), "");

    struct stat st {};
    ASSERT_EQ(::stat(configFile().c_str(), &st), 0);
    EXPECT_NE(st.st_ino, old.st_ino) << "replaced by a rename, not rewritten in place";
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2)
        << "no temporary file is left beside config.ini";

    // A name that is not a file name of the language folder is never written.
    table.SetLanguage("../Deutsch\n[Injected]");
    EXPECT_EQ(table.CurrentLanguage(), "Deutsch");
    EXPECT_EQ(ReadFile(configFile()).find("Injected"), std::string::npos);
}

// Runs `check` as a user who may not write the test's files: in a child process as "nobody"
// when the test runs as root (root writes anything), else here after taking the write rights.
bool RunWithoutWriteRights(const std::filesystem::path& folder, bool folderWritable,
                           const std::function<bool()>& check) {
    if (::geteuid() != 0) {
        ::chmod((folder / "config.ini").c_str(), 0444);
        if (!folderWritable)
            ::chmod(folder.c_str(), 0555);
        const bool ok = check();
        ::chmod(folder.c_str(), 0755);
        return ok;
    }
    ::chmod(folder.c_str(), folderWritable ? 0777 : 0755);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LanguageTableTest, AnUnwritableConfigKeepsTheOldLanguage) {
    WriteFile(languages() / "English.ini", "[Messages]\nMSG0401=Error\n");
    WriteFile(languages() / "Deutsch.ini", "[Messages]\nMSG0401=Fehler\n");
    const std::string config = "[DefaultLanguage]\nDefault=English\n";
    for (const bool folderWritable : {false, true}) {
        Load(config);
        const bool ok = RunWithoutWriteRights(dir_.path(), folderWritable, [&] {
            LanguageTable::Reset(configFile(), languages());
            LanguageTable& table = LanguageTable::Instance();
            table.SetLanguage("Deutsch");
            return table.CurrentLanguage() == "English" && Text("Messages", "MSG0401") == "Error";
        });
        EXPECT_TRUE(ok) << "folder writable: " << folderWritable;
        EXPECT_EQ(ReadFile(configFile()), config);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
        ::chmod(configFile().c_str(), 0644);
    }
}

TEST(LanguageFiles, CopiesTheShippedConfigOnFirstStartOnly) {
    testing::TempDir dir;
    WriteFile(dir / "shipped/config.ini", "[DefaultLanguage]\nDefault=English\n");
    const std::filesystem::path user = dir / "home/.config/QuillonTorvane";

    const LanguageFiles first = PrepareLanguageFiles(dir / "shipped", user);
    EXPECT_EQ(first.configFile, user / "config.ini");
    EXPECT_EQ(first.languageFolder, dir / "shipped/Languages");
    EXPECT_EQ(ReadFile(user / "config.ini"), "[DefaultLanguage]\nDefault=English\n");

    WriteFile(user / "config.ini", "[DefaultLanguage]\nDefault=Deutsch\n");
    PrepareLanguageFiles(dir / "shipped", user);
    EXPECT_EQ(ReadFile(user / "config.ini"), "[DefaultLanguage]\nDefault=Deutsch\n");

    // A configuration folder that cannot be made: the shipped file is read as it is.
    WriteFile(dir / "blocked", "a file where a folder should be");
    EXPECT_EQ(PrepareLanguageFiles(dir / "shipped", dir / "blocked/QuillonTorvane").configFile,
              dir / "shipped/config.ini");
}

}  // namespace
}  // namespace torvane::ui
