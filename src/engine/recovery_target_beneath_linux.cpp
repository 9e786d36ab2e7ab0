#include "engine/recovery_target_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace torvane {
namespace {

BeneathResult Failed(int errnoValue) {
    return {SetLastErrorFromErrno(errnoValue), false};
}

BeneathResult LinkRefused() {
    SetLastError(err::kAccessDenied);
    return {err::kAccessDenied, true};
}

BeneathResult Succeeded() {
    SetLastError(err::kSuccess);
    return {};
}

bool IsLinkAt(int folderFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(info.st_mode);
}

// The names of `relative`; false when one of them would climb out of the folder.
bool NamesOf(const std::filesystem::path& relative, std::vector<std::string>* names) {
    for (const std::filesystem::path& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "/")
            continue;
        if (name == "..")
            return false;
        names->push_back(name);
    }
    return true;
}

// Opens `name` inside `folderFd` without following it; a link there is refused.
BeneathResult OpenStep(int folderFd, const std::string& name, int flags, mode_t mode, int* fd) {
    *fd = ::openat(folderFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (*fd >= 0)
        return Succeeded();
    const int error = errno;
    if ((error == ELOOP || error == ENOTDIR) && IsLinkAt(folderFd, name))
        return LinkRefused();
    return Failed(error);
}

BeneathResult OpenFolderStep(int folderFd, const std::string& name, int* fd) {
    return OpenStep(folderFd, name, O_RDONLY | O_DIRECTORY, 0, fd);
}

// Enters (and with `makeFolders` first creates) the folders named by all but the last of `names`
// below `folderFd`, then calls `last` with the folder that holds the last name.
template <typename LastStep>
BeneathResult WalkTo(int folderFd, const std::vector<std::string>& names, LastStep last,
                     bool makeFolders) {
    int at = folderFd;
    BeneathResult result;
    const size_t steps = names.empty() ? 0 : names.size() - 1;
    for (size_t i = 0; i < steps && result.code == err::kSuccess; ++i) {
        if (makeFolders && ::mkdirat(at, names[i].c_str(), 0755) != 0 && errno != EEXIST) {
            result = Failed(errno);
            break;
        }
        int next = -1;
        result = OpenFolderStep(at, names[i], &next);
        if (at != folderFd)
            ::close(at);
        at = next;
    }
    if (result.code == err::kSuccess)
        result = last(at, names.empty() ? std::string(".") : names.back());
    if (at != folderFd && at >= 0)
        ::close(at);
    return result;
}

}  // namespace

BeneathResult OpenBeneathByWalk(int folderFd, const std::filesystem::path& relative, int flags,
                                mode_t mode, int* fd) {
    *fd = -1;
    std::vector<std::string> names;
    if (!NamesOf(relative, &names))
        return LinkRefused();
    return WalkTo(
        folderFd, names,
        [&](int at, const std::string& name) { return OpenStep(at, name, flags, mode, fd); },
        false);
}

BeneathResult OpenBeneath(int folderFd, const std::filesystem::path& relative, int flags,
                          mode_t mode, int* fd) {
    *fd = -1;
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const std::string text = relative.empty() ? std::string(".") : relative.string();
    const long opened = ::syscall(SYS_openat2, folderFd, text.c_str(), &how, sizeof how);
    if (opened >= 0) {
        *fd = static_cast<int>(opened);
        return Succeeded();
    }
    const int error = errno;
    // ELOOP: a link on the way; EXDEV: the path would leave the folder.
    if (error == ELOOP || error == EXDEV)
        return LinkRefused();
    // ENOTDIR may be a link opened with O_DIRECTORY, or a file on the way: the walk tells which.
    if (error != ENOSYS && error != EPERM && error != ENOTDIR)
        return Failed(error);
#endif
    return OpenBeneathByWalk(folderFd, relative, flags, mode, fd);
}

BeneathResult MakeFoldersBeneath(int folderFd, const std::filesystem::path& relative) {
    std::vector<std::string> names;
    if (!NamesOf(relative, &names))
        return LinkRefused();
    if (names.empty())
        return Succeeded();
    // The walk creates and enters every folder but the last; the last is made and checked here.
    return WalkTo(
        folderFd, names,
        [](int at, const std::string& name) {
            if (::mkdirat(at, name.c_str(), 0755) != 0 && errno != EEXIST)
                return Failed(errno);
            int fd = -1;
            const BeneathResult result = OpenFolderStep(at, name, &fd);
            if (fd >= 0)
                ::close(fd);
            return result;
        },
        true);
}

}  // namespace torvane
