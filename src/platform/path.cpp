#include "platform/path.h"

#include <string>
#include <system_error>

#include "platform/text.h"

namespace torvane {

int CountSeparators(std::string_view path) {
    int count = 0;
    // Writing `i + 1 <` instead of subtracting from size() keeps an empty path from wrapping
    // around.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\')
            ++count;
    }
    return count;
}

std::string SafeComponentName(std::string_view name) {
    std::string safe;
    safe.reserve(name.size() + 1);
    for (const char c : name)
        safe.push_back(c == '/' || c == '\0' ? '_' : c);
    // Runs after the replacement, so "/" has already become "_" and needs no prefix.
    if (safe.empty() || safe == "." || safe == "..")
        safe.insert(safe.begin(), '_');
    return safe;
}

std::string LowerExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string_view extension = name.substr(dot);
    // The last dot belonged to a folder: "dir.d/file" has no extension.
    if (extension.find_first_of("/\\") != std::string_view::npos)
        return {};
    return ToLowerAscii(extension);
}

namespace {

constexpr size_t kNameBytesLimit = 255;
constexpr int kUniqueNameAttempts = 100000;

bool PathTaken(const std::filesystem::path& path) {
    // When the lookup fails for another reason, such as denied access, the type is not `not_found`
    // and the name counts as taken.
    std::error_code error;
    // A dangling symbolic link still occupies the name.
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

// "base(n).ext" for the file name `name`, the base cut so that the name fits 255 bytes.
std::string NumberedName(const std::string& name, int n) {
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string number = "(" + std::to_string(n) + ")";
    // An extension too long to leave room for the number is cut with the rest of the name.
    const bool keepExtension =
        hasExtension && number.size() + (name.size() - dot) < kNameBytesLimit;
    const std::string base = keepExtension ? name.substr(0, dot) : name;
    const std::string extension = keepExtension ? name.substr(dot) : std::string();
    const std::string_view kept =
        TruncateUtf8(base, kNameBytesLimit - number.size() - extension.size());
    return std::string(kept) + number + extension;
}

}  // namespace

std::filesystem::path UniqueTargetPath(const std::filesystem::path& path) {
    if (!PathTaken(path))
        return path;
    const std::string name = path.filename().string();
    for (int n = 1; n <= kUniqueNameAttempts; ++n) {
        std::filesystem::path candidate = path;
        candidate.replace_filename(NumberedName(name, n));
        if (!PathTaken(candidate))
            return candidate;
    }
    return {};
}

TargetNamer::Folder& TargetNamer::Listed(const std::filesystem::path& folder) {
    const auto [at, added] = folders_.try_emplace(folder.string());
    if (added) {
        // A folder that does not exist yet holds nothing; one that cannot be listed is found
        // out by the exclusive create of the names given for it.
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            at->second.taken.insert(entry->path().filename().string());
        }
    }
    return at->second;
}

std::filesystem::path TargetNamer::Next(const std::filesystem::path& path) {
    Folder& folder = Listed(path.parent_path());
    const std::string name = path.filename().string();
    if (folder.taken.insert(name).second)
        return path;
    int& n = folder.nextNumber.try_emplace(name, 1).first->second;
    for (; n <= kUniqueNameAttempts; ++n) {
        std::string numbered = NumberedName(name, n);
        if (folder.taken.insert(numbered).second) {
            ++n;
            std::filesystem::path candidate = path;
            candidate.replace_filename(numbered);
            return candidate;
        }
    }
    return {};
}

bool IsWithinFolder(const std::filesystem::path& folder, const std::filesystem::path& candidate) {
    const std::filesystem::path base = folder.lexically_normal();
    const std::filesystem::path relative = candidate.lexically_normal().lexically_relative(base);
    // No relative path exists, for instance between an absolute and a relative one.
    if (relative.empty())
        return false;
    const auto first = relative.begin();
    // Whole components are compared: from "/out", "/output/a" is "../output/a" and lies outside,
    // while "/out" itself gives "." and counts as inside.
    return first == relative.end() || *first != "..";
}

}  // namespace torvane
