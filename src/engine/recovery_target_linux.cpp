#include "engine/recovery_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

ErrorCode CreateFolderTree(const std::filesystem::path& folder) {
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

ErrorCode RecoveryTarget::Open(const std::filesystem::path& path) {
    // A file still open is given up for the new one, as the destructor would give it up.
    static_cast<void>(Close());
    written_ = 0;
    return FileHandle::OpenReadWrite(path, &file_);
}

ErrorCode RecoveryTarget::Write(std::span<const uint8_t> data) {
    if (!file_.IsOpen()) {
        SetLastError(err::kInvalidHandle);
        return err::kInvalidHandle;
    }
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
    if (result == err::kSuccess && size > written_)
        result = file_.Truncate(written_);
    file_.Close();
    return result;
}

}  // namespace torvane
