#include "ui/text/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <system_error>
#include <unordered_set>

#include "platform/file_handle.h"

namespace torvane::ui {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Ctrl-Z counts as a blank: old editors ended text files with it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == '\x1A';
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

enum class LineKind { kSkipped, kSection, kEntry };

struct ParsedLine {
    LineKind kind = LineKind::kSkipped;
    std::string_view name;  // section name for kSection, key for kEntry
    std::string_view value;
    bool hasEquals = false;
};

ParsedLine ParseLine(std::string_view raw) {
    const std::string_view line = Trim(raw);
    ParsedLine parsed;
    if (line.empty() || line.front() == ';')
        return parsed;
    if (line.front() == '[') {
        const size_t close = line.rfind(']');
        if (close != std::string_view::npos) {
            parsed.kind = LineKind::kSection;
            parsed.name = Trim(line.substr(1, close - 1));
            return parsed;
        }
        // "[abc" without "]" is an ordinary line.
    }
    parsed.kind = LineKind::kEntry;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        parsed.name = line;
        return parsed;
    }
    parsed.name = TrimRight(line.substr(0, equals));
    parsed.value = TrimLeft(line.substr(equals + 1));
    parsed.hasEquals = true;
    return parsed;
}

std::string_view WithoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Writes `text` to a fresh temporary file in `folder`, flushed, with the mode and (where this
// process may set it) the owner of the file it is to replace; gives its path.
ErrorCode WriteTemporary(const std::filesystem::path& folder, const std::string& stem,
                         std::string_view text, const struct stat* replaced,
                         std::filesystem::path* temp) {
    std::string pattern = (folder / ("." + stem + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return SetLastErrorFromErrno(errno, IoDirection::kWrite);
    FileHandle file(fd);
    *temp = pattern;
    ErrorCode code = err::kSuccess;
    if (::fchmod(fd, replaced ? replaced->st_mode & 07777 : 0644) != 0)
        code = SetLastErrorFromErrno(errno, IoDirection::kWrite);
    // Run through sudo, the program must not hand the user's own settings file to root.
    if (replaced && (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid()))
        static_cast<void>(::fchown(fd, replaced->st_uid, replaced->st_gid));
    if (code == err::kSuccess)
        code = file.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (code == err::kSuccess)
        code = file.Flush();
    file.Close();
    if (code != err::kSuccess) {
        std::error_code ec;
        std::filesystem::remove(*temp, ec);
    }
    return code;
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
    IniFile file;
    if (text.starts_with(kBom)) {
        file.hasBom_ = true;
        text.remove_prefix(kBom.size());
    }
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        Line line;
        line.text = std::string(text.substr(0, end));
        if (end == std::string_view::npos) {
            text = {};
        } else {
            const size_t endingLength = text.substr(end).starts_with("\r\n") ? 2 : 1;
            line.ending = std::string(text.substr(end, endingLength));
            text.remove_prefix(end + endingLength);
        }
        file.lines_.push_back(std::move(line));
    }
    return file;
}

ErrorCode IniFile::Load(const std::filesystem::path& path, IniFile* out) {
    *out = IniFile();
    FileHandle file;
    if (const ErrorCode code = FileHandle::OpenReadOnly(path, &file))
        return code;
    uint64_t size = 0;
    if (const ErrorCode code = file.Size(&size))
        return code;
    if (size > kMaxBytes)
        return err::kFileTooLarge;
    std::string text;
    uint8_t buffer[16384];
    for (;;) {
        size_t got = 0;
        if (const ErrorCode code = file.Read(buffer, &got))
            return code;
        if (got == 0)
            break;
        if (text.size() + got > kMaxBytes)  // it grew while being read
            return err::kFileTooLarge;
        text.append(reinterpret_cast<const char*>(buffer), got);
    }
    *out = Parse(text);
    return err::kSuccess;
}

std::vector<IniSection> IniFile::Sections() const {
    std::vector<IniSection> sections;
    std::unordered_set<std::string_view> seen;
    bool collecting = false;  // inside the first section of its name
    for (const Line& line : lines_) {
        const ParsedLine parsed = ParseLine(line.text);
        if (parsed.kind == LineKind::kSection) {
            collecting = seen.insert(parsed.name).second;
            if (collecting)
                sections.push_back({std::string(parsed.name), {}});
        } else if (parsed.kind == LineKind::kEntry && collecting) {
            sections.back().entries.push_back(
                {std::string(parsed.name), std::string(parsed.value), parsed.hasEquals});
        }
    }
    return sections;
}

bool IniFile::HasSection(std::string_view name) const {
    for (const Line& line : lines_) {
        const ParsedLine parsed = ParseLine(line.text);
        if (parsed.kind == LineKind::kSection && parsed.name == name)
            return true;
    }
    return false;
}

std::vector<IniEntry> IniFile::Entries(std::string_view section) const {
    std::vector<IniEntry> entries;
    bool inSection = false;
    for (const Line& line : lines_) {
        const ParsedLine parsed = ParseLine(line.text);
        if (parsed.kind == LineKind::kSection) {
            if (inSection)
                break;  // the first section of the name ended
            inSection = parsed.name == section;
        } else if (parsed.kind == LineKind::kEntry && inSection) {
            entries.push_back(
                {std::string(parsed.name), std::string(parsed.value), parsed.hasEquals});
        }
    }
    return entries;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    for (const IniEntry& entry : Entries(section)) {
        if (entry.key == key)
            return std::string(WithoutQuotes(entry.value));
    }
    return std::nullopt;
}

void IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    std::string newLine = std::string(key) + "=" + std::string(value);
    bool inSection = false;
    std::optional<size_t> lastEntry;
    size_t index = 0;
    for (; index < lines_.size(); ++index) {
        const ParsedLine parsed = ParseLine(lines_[index].text);
        if (parsed.kind == LineKind::kSection) {
            if (inSection)
                break;
            if (parsed.name == section) {
                inSection = true;
                lastEntry = index;  // entries go after the header at the least
            }
        } else if (parsed.kind == LineKind::kEntry && inSection) {
            if (parsed.name == key) {
                lines_[index].text = std::move(newLine);
                return;
            }
            lastEntry = index;
        }
    }
    if (lastEntry) {
        InsertLine(*lastEntry + 1, std::move(newLine));
        return;
    }
    InsertLine(lines_.size(), "[" + std::string(section) + "]");
    InsertLine(lines_.size(), std::move(newLine));
}

void IniFile::InsertLine(size_t index, std::string text) {
    const std::string ending = LineEnding();
    // The line before the new one needs an ending of its own; a new last line gets one too.
    if (index > 0 && lines_[index - 1].ending.empty())
        lines_[index - 1].ending = ending;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index),
                  Line{std::move(text), ending});
}

std::string IniFile::LineEnding() const {
    for (const Line& line : lines_) {
        if (!line.ending.empty())
            return line.ending;
    }
    return "\n";
}

std::string IniFile::Text() const {
    std::string text = hasBom_ ? std::string(kBom) : std::string();
    for (const Line& line : lines_) {
        text += line.text;
        text += line.ending;
    }
    return text;
}

ErrorCode WriteIniValue(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value) {
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::canonical(path, ec);
        if (ec)
            return err::kPathNotFound;
    }
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    IniFile file;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        // Replacing the file by a rename would get past its own write protection.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return SetLastErrorFromErrno(errno, IoDirection::kWrite);
        if (const ErrorCode code = IniFile::Load(target, &file))
            return code;
    } else if (errno != ENOENT) {
        return SetLastErrorFromErrno(errno);
    }
    file.SetValue(section, key, value);

    std::filesystem::path temp;
    if (const ErrorCode code = WriteTemporary(folder, target.filename().string(), file.Text(),
                                              exists ? &st : nullptr, &temp))
        return code;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const ErrorCode code = SetLastErrorFromErrno(errno, IoDirection::kWrite);
        std::filesystem::remove(temp, ec);
        return code;
    }
    // Makes the rename itself survive a crash. The new file is in place either way, so a folder
    // that cannot be synced changes nothing of the result.
    FileHandle folderHandle;
    if (FileHandle::OpenReadOnly(folder, &folderHandle) == err::kSuccess)
        static_cast<void>(folderHandle.Flush());
    return err::kSuccess;
}

}  // namespace torvane::ui
