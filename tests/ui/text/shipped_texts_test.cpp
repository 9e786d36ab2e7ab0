// The shipped config.ini and language files hold every text the program asks for.
//
// Texts are looked up by name at run time, so a key missing from a language file shows nothing
// and no compiler notices. These tests collect the keys the program uses, message keys from the
// sources of src/ui and src/app and control names from the layouts, and check that each shipped
// language gives every one of them a text.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/text/ini_file.h"

namespace torvane::ui {
namespace {

const std::filesystem::path kSource = TORVANE_SOURCE_DIR;
const std::filesystem::path kLanguages = kSource / "data/Languages";

using Sections = std::map<std::string, std::map<std::string, std::string>>;

std::string ReadFile(const std::filesystem::path& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

Sections LoadSections(const std::filesystem::path& path) {
    IniFile file;
    EXPECT_EQ(IniFile::Load(path, &file), 0) << path;
    Sections sections;
    for (const IniSection& section : file.Sections()) {
        const std::string& name = section.name;
        for (const IniEntry& entry : section.entries) {
            EXPECT_TRUE(entry.hasEquals) << path << " [" << name << "] " << entry.key;
            EXPECT_TRUE(sections[name].emplace(entry.key, entry.value).second)
                << path << " [" << name << "] repeats " << entry.key;
        }
    }
    return sections;
}

// The shipped languages, by base name.
std::map<std::string, Sections> ShippedLanguages() {
    std::map<std::string, Sections> languages;
    for (const auto& entry : std::filesystem::directory_iterator(kLanguages)) {
        if (entry.path().extension() == ".ini")
            languages[entry.path().stem().string()] = LoadSections(entry.path());
    }
    return languages;
}

// Every MSG key that a source file of the window folders names.
std::set<std::string> MessageKeysInSources() {
    const std::regex key(R"(\bMSG[0-9]{4}\b)");
    std::set<std::string> keys;
    for (const char* folder : {"src/ui", "src/app"}) {
        if (!std::filesystem::exists(kSource / folder))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".h" && extension != ".cpp")
                continue;
            const std::string text = ReadFile(entry.path());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), key);
                 it != std::sregex_iterator(); ++it)
                keys.insert(it->str());
        }
    }
    return keys;
}

// Layout file (without ".ui") -> the language section its window applies. The file-type page is
// left out: its options are named after file formats ("Bitmap (.bmp)"), the same in every
// language.
const std::map<std::string, std::string> kLayoutSections = {
    {"skin", "MainWnd"},
    {"ControlPanel", "MainWnd"},
    {"ScanDisk", "MainWnd"},
    {"RecoverFile", "MainWnd"},
    {"FileType", ""},
    {"MessageBox_Error", "MessageBox"},
    {"MessageBox_Confirm", "MessageBox"},
    {"MessageBox_Information", "MessageBox"},
    {"MessageBox_Warning", "MessageBox"},
    {"MessageBox_Question", "MessageBox"},
    {"menu_assist", "MenuWnd"},
    {"ScanProcessWnd", "ScanWnd"},
    {"SearchProcessWnd", "SearchProcessWnd"},
    {"RecoverProcessWnd", "RecoverProcessWnd"},
    {"PreviewProcessWnd", "PreviewProcessWnd"},
    {"CreateImageProcessWnd", "CreateImageWnd"},
};

// Controls whose text the code always sets from a message key (or from the data it shows)
// before anyone sees them; their layout texts are placeholders.
const std::set<std::pair<std::string, std::string>> kFilledByCode = {
    {"MainWnd", "LblProductName"},
    {"MainWnd", "BtnVersion"},
    {"MainWnd", "BtnStart"},
    {"MainWnd", "ChkRecoverAll"},
    {"MainWnd", "ChkPhoto"},
    {"MainWnd", "ChkMusic"},
    {"MainWnd", "ChkVideo"},
    {"MainWnd", "ChkOffice"},
    {"MainWnd", "ChkArchive"},
    {"MainWnd", "ChkOther"},
    {"MainWnd", "TabScan"},
    {"MainWnd", "Txt1"},
    {"MainWnd", "Txt2"},
    {"MainWnd", "TxtMainInfo"},
    {"MainWnd", "SelectedFileInfo"},
    {"MainWnd", "Label1"},
    {"MainWnd", "Label2"},
    {"MainWnd", "Label3"},
    {"MainWnd", "Label4"},
    {"MainWnd", "Label5"},
    {"MainWnd", "Label6"},
    {"MainWnd", "Label7"},
    {"MainWnd", "Label8"},
    {"MainWnd", "Label9"},
    {"MainWnd", "Label10"},
    {"MessageBox", "title"},
    {"MessageBox", "message"},
    {"PreviewProcessWnd", "FileName"},
};

// Names of the controls of a layout that show a text: a text or title of their own, or, for a
// picture-only button, the accessible name that stands in for its text.
std::set<std::string> TextControls(const std::filesystem::path& layout) {
    QFile file(QString::fromStdString(layout.string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << layout;
    QXmlStreamReader xml(&file);
    struct Control {
        std::string name;
        int depth;
        bool hasText = false;
        bool pictureOnly = false;
        bool hasAccessibleName = false;
    };
    std::vector<Control> open;
    std::set<std::string> names;
    int depth = 0;
    QString property;  // the property being read, when it belongs to the innermost control
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QStringView element = xml.name();
            if (element == u"widget" || element == u"action") {
                open.push_back({xml.attributes().value("name").toString().toStdString(), depth});
            } else if (element == u"property" && !open.empty() && open.back().depth == depth - 1) {
                property = xml.attributes().value("name").toString();
            } else if ((element == u"string" || element == u"bool") && !property.isEmpty()) {
                const QString value = xml.readElementText();
                --depth;  // readElementText consumed the end element
                Control& control = open.back();
                const bool set = !value.isEmpty() && value != u"false";
                if (property == u"text" || property == u"title")
                    control.hasText = control.hasText || set;
                else if (property == u"pictureOnly")
                    control.pictureOnly = value == u"true";
                else if (property == u"accessibleName")
                    control.hasAccessibleName = set;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"property")
                property.clear();
            if (!open.empty() && open.back().depth == depth) {
                const Control& control = open.back();
                if (control.hasText || (control.pictureOnly && control.hasAccessibleName))
                    names.insert(control.name);
                open.pop_back();
            }
            --depth;
        }
    }
    EXPECT_FALSE(xml.hasError()) << layout << ": " << xml.errorString().toStdString();
    return names;
}

TEST(ShippedTexts, EveryLanguageHasTheSameKeys) {
    const std::map<std::string, Sections> languages = ShippedLanguages();
    ASSERT_GE(languages.size(), 2u);
    const Sections& english = languages.at("English");
    for (const auto& [language, sections] : languages) {
        for (const auto& [name, keys] : english) {
            for (const auto& [key, text] : keys) {
                EXPECT_TRUE(sections.count(name) && sections.at(name).count(key))
                    << language << " lacks [" << name << "] " << key;
            }
        }
        for (const auto& [name, keys] : sections) {
            for (const auto& [key, text] : keys) {
                EXPECT_FALSE(text.empty()) << language << " [" << name << "] " << key;
                EXPECT_TRUE(english.count(name) && english.at(name).count(key))
                    << language << " has [" << name << "] " << key << ", English has not";
            }
        }
    }
}

// The messages the code fills in, with the placeholders it fills, in order; every other
// message is shown as it is and must hold none, or the reader sees "%d" instead of a value.
const std::map<std::string, std::string> kFormatMessages = {
    {"MSG0701", "%c "},
    {"MSG0702", "%d "},
    {"MSG0802", "%s "},
    {"MSG0804", "%s %d "},
    {"MSG1201", "%c "},
    {"MSG1202", "%d "},
    {"MSG1102", "%d %d %d %d "},
    {"MSG1203", "%s "},
    {"MSG0506", "%s "},
    {"MSG0814", "%s "},
    {"MSG1210", "%s "},
    // Image creation: the image path and the system's reason, the sectors that failed.
    {"MSG0307", "%s "},
    {"MSG0308", "%s %s "},
    {"MSG0309", "%I64u %I64u %s %I64u "},
    {"MSG0310", "%I64u %I64u "},
};

std::string Placeholders(const std::string& text) {
    static const std::regex directive(R"(%(%|s|c|d|u|I64u|n))");
    std::string list;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), directive);
         it != std::sregex_iterator(); ++it)
        list += it->str() + " ";
    return list;
}

TEST(ShippedTexts, MessagesHoldExactlyThePlaceholdersTheCodeFills) {
    for (const auto& [language, sections] : ShippedLanguages()) {
        for (const auto& [key, text] : sections.at("Messages")) {
            const auto format = kFormatMessages.find(key);
            EXPECT_EQ(Placeholders(text), format == kFormatMessages.end() ? "" : format->second)
                << language << " " << key << ": " << text;
        }
    }
}

TEST(ShippedTexts, EveryMessageKeyOfTheSourcesHasATextInEveryLanguage) {
    const std::set<std::string> keys = MessageKeysInSources();
    for (const auto& [language, sections] : ShippedLanguages()) {
        for (const std::string& key : keys) {
            EXPECT_TRUE(sections.count("Messages") && sections.at("Messages").count(key) &&
                        !sections.at("Messages").at(key).empty())
                << language << " has no text for " << key;
        }
    }
}

// Checks each layout as it arrives; with no layouts there is nothing to check.
TEST(ShippedTexts, EveryControlOfTheLayoutsThatShowsATextHasOneInEveryLanguage) {
    const std::filesystem::path folder = kSource / "src/ui/skin/xml";
    if (!std::filesystem::exists(folder))
        return;
    const std::map<std::string, Sections> languages = ShippedLanguages();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".ui")
            continue;
        const std::string layout = entry.path().stem().string();
        const std::set<std::string> controls = TextControls(entry.path());
        const auto row = kLayoutSections.find(layout);
        if (row == kLayoutSections.end()) {
            EXPECT_TRUE(controls.empty())
                << layout << ".ui shows texts but has no language section in kLayoutSections";
            continue;
        }
        const std::string& section = row->second;
        if (section.empty())
            continue;
        for (const std::string& control : controls) {
            if (kFilledByCode.count({section, control}))
                continue;
            for (const auto& [language, sections] : languages) {
                EXPECT_TRUE(sections.count(section) && sections.at(section).count(control))
                    << language << " has no [" << section << "] " << control << " for " << layout
                    << ".ui";
            }
        }
    }
}

TEST(ShippedTexts, ConfigOffersOnlyShippedLanguagesAndDefaultsToOne) {
    const Sections config = LoadSections(kSource / "data/config.ini");
    const std::string current = config.at("DefaultLanguage").at("Default");
    EXPECT_TRUE(std::filesystem::exists(kLanguages / (current + ".ini"))) << current;
    ASSERT_TRUE(config.count("Languages"));
    for (const auto& [file, shown] : config.at("Languages"))
        EXPECT_TRUE(std::filesystem::exists(kLanguages / (file + ".ini"))) << file;
}

}  // namespace
}  // namespace torvane::ui
