// Path helpers shared by the engines and the front ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace torvane {

// Counts "/" and "\\" over every character but the last, so that "/out/" and "/out" both count 1.
// The depth of a folder below a recovery target is its separator count minus the target's.
int CountSeparators(std::string_view path);

// Makes a name read from a disk safe to use as one path component: "/" and NUL become "_", and the
// names "", "." and ".." become "_", "_." and "_..", so a name can never climb out of its folder.
std::string SafeComponentName(std::string_view name);

// The extension of a file name in lower case with its leading dot (".jpg"), or "" when it has none.
std::string LowerExtension(std::string_view name);

// `path` when nothing exists there, else the first free "base(n).ext" beside it (n = 1, 2, ...),
// so that a recovered file never replaces another: "out/a.jpg" existing gives "out/a(1).jpg". The
// base name is cut at a character boundary when the numbered name would exceed 255 bytes (the
// whole name when the extension alone leaves no room). Empty when no free name is found.
std::filesystem::path UniqueTargetPath(const std::filesystem::path& path);

// The names UniqueTargetPath gives, chosen for a whole run at linear cost: each folder is listed
// once, the names handed out are remembered as taken, and the next number to try is kept per
// folder and wanted name, so 20,000 files of one name do not probe (1), (2), ... from 1 each.
// The caller creates each name exclusively and asks again when it was taken meanwhile (a file
// that appeared after the listing): the name stays taken here, so the next answer differs.
class TargetNamer {
  public:
    // The first name of the sequence "a.jpg", "a(1).jpg", "a(2).jpg", ... for `path` that is
    // neither listed in its folder nor given before. Empty when no free name is found.
    std::filesystem::path Next(const std::filesystem::path& path);

  private:
    struct Folder {
        std::unordered_set<std::string> taken;
        std::unordered_map<std::string, int> nextNumber;  // per wanted name
    };
    Folder& Listed(const std::filesystem::path& folder);

    std::unordered_map<std::string, Folder> folders_;
};

// True when `candidate`, after lexical normalisation, lies at or below `folder`.
bool IsWithinFolder(const std::filesystem::path& folder, const std::filesystem::path& candidate);

}  // namespace torvane
