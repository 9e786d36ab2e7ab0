#include "engine/recovery_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/recovery_target_beneath.h"
#include "platform/path.h"

namespace torvane {
namespace {

ErrorCode Succeeded() {
    SetLastError(err::kSuccess);
    return err::kSuccess;
}

bool IsFolder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

thread_local RecoveryFolderScope* tInnermostScope = nullptr;

ErrorCode Reported(const BeneathResult& result, bool* linkRefused) {
    if (linkRefused != nullptr)
        *linkRefused = result.linkRefused;
    return result.code;
}

ErrorCode ScopeFailure(const RecoveryFolderScope& scope) {
    SetLastError(scope.code());
    return scope.code();
}

}  // namespace

RecoveryFolderScope::RecoveryFolderScope(const std::filesystem::path& folder)
    : folder_(folder.lexically_normal()), outer_(tInnermostScope) {
    // The folder itself is opened following links: it is the one the user chose.
    fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        code_ = SetLastErrorFromErrno(errno);
    tInnermostScope = this;
}

RecoveryFolderScope::~RecoveryFolderScope() {
    tInnermostScope = outer_;
    if (fd_ >= 0)
        ::close(fd_);
}

const RecoveryFolderScope* RecoveryFolderScope::Holding(const std::filesystem::path& path,
                                                        std::filesystem::path* relative) {
    for (const RecoveryFolderScope* scope = tInnermostScope; scope != nullptr;
         scope = scope->outer_) {
        if (IsWithinFolder(scope->folder_, path)) {
            *relative = path.lexically_normal().lexically_relative(scope->folder_);
            return scope;
        }
    }
    return nullptr;
}

ErrorCode CreateFolderTree(const std::filesystem::path& folder, bool* linkRefused) {
    if (linkRefused != nullptr)
        *linkRefused = false;
    std::filesystem::path relative;
    if (const RecoveryFolderScope* scope = RecoveryFolderScope::Holding(folder, &relative)) {
        if (scope->code() != err::kSuccess)
            return ScopeFailure(*scope);
        return Reported(MakeFoldersBeneath(scope->fd(), relative), linkRefused);
    }
    if (folder.empty() || IsFolder(folder))
        return Succeeded();
    if (::access(folder.c_str(), F_OK) == 0)
        return SetLastErrorFromErrno(ENOTDIR);
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (const ErrorCode code = CreateFolderTree(parent))
            return code;
    }
    if (::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) {
        // A concurrent creator wins the race just as well; a file that appeared does not.
        return IsFolder(folder) ? Succeeded() : SetLastErrorFromErrno(ENOTDIR);
    }
    return SetLastErrorFromErrno(errno);
}

ErrorCode ReserveTarget(const std::filesystem::path& path, bool folder, bool* linkRefused) {
    if (linkRefused != nullptr)
        *linkRefused = false;
    std::filesystem::path relative;
    const RecoveryFolderScope* scope = RecoveryFolderScope::Holding(path, &relative);
    if (scope != nullptr && scope->code() != err::kSuccess)
        return ScopeFailure(*scope);
    if (folder) {
        if (scope == nullptr)
            return ::mkdir(path.c_str(), 0755) == 0 ? Succeeded() : SetLastErrorFromErrno(errno);
        // mkdirat does not follow a link in the last name; the folders above it are walked.
        const std::filesystem::path parent = relative.parent_path();
        int parentFd = scope->fd();
        if (!parent.empty()) {
            const BeneathResult opened =
                OpenBeneath(scope->fd(), parent, O_RDONLY | O_DIRECTORY, 0, &parentFd);
            if (opened.code != err::kSuccess)
                return Reported(opened, linkRefused);
        }
        const int made = ::mkdirat(parentFd, relative.filename().c_str(), 0755);
        const int error = errno;
        if (parentFd != scope->fd())
            ::close(parentFd);
        return made == 0 ? Succeeded() : SetLastErrorFromErrno(error);
    }
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL;
    int fd = -1;
    BeneathResult result;
    if (scope != nullptr) {
        result = OpenBeneath(scope->fd(), relative, kFlags, 0644, &fd);
    } else {
        fd = ::open(path.c_str(), kFlags | O_NOFOLLOW | O_CLOEXEC, 0644);
        result.code = fd >= 0 ? Succeeded() : SetLastErrorFromErrno(errno);
    }
    if (fd >= 0)
        ::close(fd);
    return Reported(result, linkRefused);
}

ErrorCode RecoveryTarget::Open(const std::filesystem::path& path) {
    // A file still open is given up for the new one, as the destructor would give it up.
    static_cast<void>(Close());
    written_ = 0;
    std::filesystem::path relative;
    if (const RecoveryFolderScope* scope = RecoveryFolderScope::Holding(path, &relative)) {
        if (scope->code() != err::kSuccess)
            return ScopeFailure(*scope);
        int fd = -1;
        const BeneathResult result =
            OpenBeneath(scope->fd(), relative, O_RDWR | O_CREAT, 0644, &fd);
        if (fd >= 0)
            file_ = FileHandle(fd);
        return result.code;
    }
    return FileHandle::OpenReadWrite(path, &file_);
}

ErrorCode RecoveryTarget::Write(std::span<const uint8_t> data) {
    if (!file_.IsOpen()) {
        SetLastError(err::kInvalidHandle);
        return err::kInvalidHandle;
    }
    // written_ grows only after a complete write, so a write following a failed one starts at the
    // same offset again.
    if (const ErrorCode code = file_.Seek(written_))
        return code;
    const ErrorCode code = file_.Write(data);
    if (code == err::kSuccess)
        written_ += data.size();
    return code;
}

ErrorCode RecoveryTarget::Close() {
    if (!file_.IsOpen())
        return err::kSuccess;
    uint64_t size = 0;
    ErrorCode result = file_.Size(&size);
    // With nothing written, an existing file is cut to length 0.
    if (result == err::kSuccess && size > written_)
        result = file_.Truncate(written_);
    file_.Close();
    return result;
}

}  // namespace torvane
