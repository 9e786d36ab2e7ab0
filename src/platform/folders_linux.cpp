#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#ifndef TORVANE_INSTALL_PREFIX
// Used unless the build defines its own prefix.
#define TORVANE_INSTALL_PREFIX "/usr/local"
#endif

namespace torvane {

namespace {

constexpr const char* kProductFolder = "QuillonTorvane";

std::filesystem::path HomeFolder() {
    // A relative HOME is ignored like a missing one, since its meaning would change with the
    // current directory.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    std::array<char, 4096> scratch{};
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 even when the user has no entry, so `found` must be checked too. pw_dir
    // points into `scratch`; the returned path copies it before the buffer goes away.
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/tmp";
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return value;
    }
    return HomeFolder() / fallbackBelowHome;
}

}  // namespace

std::filesystem::path UserDataHome() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path DataFolder() {
    return UserDataHome() / kProductFolder;
}

std::filesystem::path ScanLogRoot() {
    return DataFolder() / "ScanLog";
}

ErrorCode EnsureScanLogRoot(std::filesystem::path* root) {
    const std::filesystem::path folder = ScanLogRoot();
    std::error_code ec;
    // Only the parents are created here, with default permissions. The last folder is left to
    // mkdir so that it has mode 0700 from the moment it exists.
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec)
        return SetLastErrorFromErrno(ec.value());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return SetLastErrorFromErrno(errno);
    }
    // EEXIST only says that the name is in use, possibly by a plain file, so the type is checked
    // before the path is handed out.
    if (!std::filesystem::is_directory(folder, ec)) {
        SetLastError(err::kDirectoryInvalid);
        return err::kDirectoryInvalid;
    }
    if (root != nullptr)
        *root = folder;
    SetLastError(err::kSuccess);
    return err::kSuccess;
}

std::filesystem::path ConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config") / kProductFolder;
}

std::string GetAppDirectory() {
    // Computed once: the executable does not move while it runs.
    static const std::string cached = [] {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec || exe.empty())
            return std::string();
        std::string folder = exe.parent_path().string();
        // An executable directly in "/" already has the slash, and a second one is not added.
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        return folder;
    }();
    return cached;
}

std::vector<std::filesystem::path> ShippedFileCandidates(const std::filesystem::path& relative) {
    std::vector<std::filesystem::path> candidates;
    if (const std::string appDir = GetAppDirectory(); !appDir.empty()) {
        candidates.push_back(std::filesystem::path(appDir) / relative);
        // An installed tree keeps its shipped files in <bin>/../share/torvane wherever its
        // prefix was given (also with cmake --install --prefix).
        candidates.push_back(
            (std::filesystem::path(appDir) / "../share/torvane").lexically_normal() / relative);
    }
    candidates.push_back(std::filesystem::path(TORVANE_INSTALL_PREFIX) / "share/torvane" /
                         relative);
    return candidates;
}

std::filesystem::path FindShippedFile(const std::filesystem::path& relative) {
    std::error_code ec;
    for (const auto& candidate : ShippedFileCandidates(relative)) {
        // A candidate that cannot be examined counts as missing, and the search goes on.
        if (std::filesystem::exists(candidate, ec))
            return candidate;
    }
    return {};
}

}  // namespace torvane
