// Reading and editing INI files the way the private-profile functions see them.
//
// The language files and config.ini are written by hand and by other programs, so this reader
// follows the rules those files were made for:
// - sections come in file order; a section name repeated later in the file adds nothing (the
//   first section of a name is the one that counts), and lines before the first section belong
//   to no section;
// - section names and keys are compared exactly, letter case included;
// - blanks (space, tab, vertical tab, form feed, Ctrl-Z) around a line are ignored; a line is
//   split at its first "=": blanks before the "=" and after it are dropped, the rest of the value
//   (another "=" included) is kept; a line without "=" is a key without a value;
// - empty lines and lines starting with ";" are skipped;
// - a UTF-8 byte-order mark is skipped, and lines may end in CRLF, LF or CR.
// Lines and sections are read whole: no buffer limit cuts a long text short.
//
// Editing keeps every line it does not change byte for byte, so comments, blank lines, spacing
// and the line-ending style of a hand-written file survive a change of one value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace torvane::ui {

struct IniEntry {
    std::string key;
    std::string value;  // empty when the line has no "="
    bool hasEquals = false;
};

struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;  // in file order, repeated keys included
};

class IniFile {
  public:
    // Any text parses; what is not a section header, a comment or blank is an entry.
    static IniFile Parse(std::string_view text);
    // Reads a file; a missing or unreadable file gives its error code and leaves *out empty, and
    // so does a file above kMaxBytes (223), which is no settings or language file.
    static ErrorCode Load(const std::filesystem::path& path, IniFile* out);
    static constexpr uint64_t kMaxBytes = 16 << 20;

    // The sections in file order, each name once with the entries of its first section.
    std::vector<IniSection> Sections() const;
    bool HasSection(std::string_view name) const;
    // The entries of the first section of that name in file order, repeated keys included;
    // none when the section is absent.
    std::vector<IniEntry> Entries(std::string_view section) const;
    // The value of the first entry `key` of section `name`, with one pair of surrounding quotes
    // (" or ') removed; nothing when the section or key is absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Sets key=value in the first section of that name: the first line of that key is replaced;
    // a new key goes after the last entry of the section; a new section goes at the end.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    // The file's text, byte-order mark and untouched lines exactly as read.
    std::string Text() const;

  private:
    struct Line {
        std::string text;
        std::string ending;  // "\r\n", "\n", "\r", or "" for a last line without one
    };
    std::string LineEnding() const;
    void InsertLine(size_t index, std::string text);

    bool hasBom_ = false;
    std::vector<Line> lines_;
};

// Writes key=value into the INI file at `path` (made when missing), keeping its other lines.
// The file is replaced atomically: a temporary file beside it is written, flushed and renamed
// over it, so a crash leaves the old file or the new one, never a mix. A file the caller may not
// write (read-only for it, or in a folder it cannot write) is left alone and gives 5; a symbolic
// link is followed and its target replaced.
ErrorCode WriteIniValue(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace torvane::ui
