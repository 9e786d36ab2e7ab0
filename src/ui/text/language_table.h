// The texts of the program, by window section and key, from the language file in use.
//
// config.ini names the language in use ([DefaultLanguage] Default=<base name>, "English" when
// absent or empty; at most 63 characters count) and lists the offered ones ([Languages], one line
// each: base name of the file = name shown in the menu; a line without "=" is both). The
// language file is <language folder>/<base name>.ini; its sections are named after windows
// ("MainWnd", "ScanWnd", ...) and the message pool "Messages".
//
// Nothing here fails: a missing config.ini gives English and no offered languages, a missing
// language file or section gives empty texts. Looking up an absent section or key adds it with an
// empty text. References to sections stay valid for the life of the process: a reload empties
// and refills the sections instead of replacing them.
//
// The table is used on the user-interface thread only and has no lock.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace torvane::ui {

using TextSection = std::map<std::string, std::string>;

class LanguageTable {
  public:
    // The process-wide table. Before any Reset it loads, on first use, the files that
    // DefaultLanguageFiles() names.
    static LanguageTable& Instance();
    // (Re)loads the process-wide table from this config file and language folder, without
    // touching the default files; the app calls it at start-up with the folders it decided on,
    // tests with their own files.
    static void Reset(const std::filesystem::path& configFile,
                      const std::filesystem::path& languageFolder);

    // Writes `name` as the language in use into config.ini, reads the language back from the
    // file and loads its texts. When config.ini cannot be written the language stays what the
    // file says. The offered languages are not re-read.
    void SetLanguage(const std::string& name);

    // The key -> text map of a section, made empty when absent.
    TextSection& GetSection(const std::string& name);
    // The text of `key`, empty (and added) when absent. The reference lasts until the next
    // language change: take a copy to keep it.
    static const std::string& LookUp(TextSection& section, const std::string& key);

    // (base name, shown name) pairs in the order of config.ini's [Languages].
    const std::vector<std::pair<std::string, std::string>>& OfferedLanguages() const;
    // Base name of the language in use.
    std::string CurrentLanguage() const;
    // The language file in use (it need not exist).
    std::filesystem::path LanguageFile() const;
    // The config.ini read (it need not exist): other settings of the program are kept there too.
    const std::filesystem::path& ConfigFile() const { return configFile_; }

  private:
    LanguageTable() = default;
    // The process-wide object, loaded or not.
    static LanguageTable& Unloaded();
    void Load(const std::filesystem::path& configFile, const std::filesystem::path& languageFolder);
    void ReadCurrentLanguage();
    void LoadLanguageFile();

    bool loaded_ = false;
    std::filesystem::path configFile_;
    std::filesystem::path languageFolder_;
    std::string current_;
    std::vector<std::pair<std::string, std::string>> offered_;
    std::map<std::string, TextSection> texts_;
};

}  // namespace torvane::ui
