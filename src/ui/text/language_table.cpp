#include "ui/text/language_table.h"

#include "ui/text/ini_file.h"
#include "ui/text/language_files.h"

namespace torvane::ui {
namespace {

constexpr char kFallbackLanguage[] = "English";
// config.ini was read into a 64-character buffer: longer names never took effect whole.
constexpr size_t kMaxLanguageNameCharacters = 63;

// The first `count` characters (code points) of UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t end = 0;
    for (size_t characters = 0; end < text.size() && characters < count; ++characters) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

// A base name is one file name in the language folder; anything else names no file.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0\r\n", 4)) == std::string::npos;
}

// config.ini as it is now; a missing or unreadable one reads as empty, which means English and
// no offered languages.
IniFile ReadConfig(const std::filesystem::path& path) {
    IniFile config;
    static_cast<void>(IniFile::Load(path, &config));
    return config;
}

}  // namespace

LanguageTable& LanguageTable::Unloaded() {
    static LanguageTable instance;
    return instance;
}

LanguageTable& LanguageTable::Instance() {
    LanguageTable& table = Unloaded();
    if (!table.loaded_) {
        const LanguageFiles files = DefaultLanguageFiles();
        table.Load(files.configFile, files.languageFolder);
    }
    return table;
}

void LanguageTable::Reset(const std::filesystem::path& configFile,
                          const std::filesystem::path& languageFolder) {
    // Never through Instance(): that would first make the default files, the user's config.ini
    // among them, which a test or a start-up with other folders does not want.
    Unloaded().Load(configFile, languageFolder);
}

void LanguageTable::Load(const std::filesystem::path& configFile,
                         const std::filesystem::path& languageFolder) {
    loaded_ = true;
    configFile_ = configFile;
    languageFolder_ = languageFolder;
    ReadCurrentLanguage();

    offered_.clear();
    for (const IniEntry& entry : ReadConfig(configFile_).Entries("Languages"))
        offered_.emplace_back(entry.key, entry.hasEquals ? entry.value : entry.key);
    LoadLanguageFile();
}

void LanguageTable::ReadCurrentLanguage() {
    const std::string name =
        ReadConfig(configFile_).Value("DefaultLanguage", "Default").value_or("");
    current_ = name.empty() ? kFallbackLanguage : FirstCharacters(name, kMaxLanguageNameCharacters);
}

void LanguageTable::LoadLanguageFile() {
    // Open windows hold references to their sections: empty them, never drop them.
    for (auto& [name, section] : texts_)
        section.clear();
    IniFile file;
    if (!IsPlainFileName(current_) || IniFile::Load(LanguageFile(), &file) != err::kSuccess)
        return;
    for (const IniSection& lines : file.Sections()) {
        TextSection& section = texts_[lines.name];
        for (const IniEntry& entry : lines.entries)
            section.emplace(entry.key, entry.hasEquals ? entry.value : entry.key);
    }
}

void LanguageTable::SetLanguage(const std::string& name) {
    // A refused write leaves config.ini as it was, and with it the language.
    if (IsPlainFileName(name))
        static_cast<void>(WriteIniValue(configFile_, "DefaultLanguage", "Default", name));
    ReadCurrentLanguage();
    LoadLanguageFile();
}

TextSection& LanguageTable::GetSection(const std::string& name) {
    return texts_[name];
}

const std::string& LanguageTable::LookUp(TextSection& section, const std::string& key) {
    return section[key];
}

const std::vector<std::pair<std::string, std::string>>& LanguageTable::OfferedLanguages() const {
    return offered_;
}

std::string LanguageTable::CurrentLanguage() const {
    return current_;
}

std::filesystem::path LanguageTable::LanguageFile() const {
    return languageFolder_ / (current_ + ".ini");
}

}  // namespace torvane::ui
