// Where recovered data is written: target folders and target files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane {

// While one lives on a thread, the folders and files that CreateFolderTree, ReserveTarget and
// RecoveryTarget::Open make or open below `folder` on that thread are reached from `folder`, opened
// once, without following a symbolic link: a link anywhere below it is refused with
// err::kAccessDenied, so nothing lands outside the folder. `folder` itself may be a link (the
// user chose it). Paths outside `folder` are handled as without a scope.
class RecoveryFolderScope {
  public:
    explicit RecoveryFolderScope(const std::filesystem::path& folder);
    ~RecoveryFolderScope();
    RecoveryFolderScope(const RecoveryFolderScope&) = delete;
    RecoveryFolderScope& operator=(const RecoveryFolderScope&) = delete;

    // Why `folder` could not be opened; every path below it then fails with this code.
    ErrorCode code() const { return code_; }

    // The scope of this thread that holds `path`, and `path` relative to its folder; null when
    // none does.
    static const RecoveryFolderScope* Holding(const std::filesystem::path& path,
                                              std::filesystem::path* relative);
    int fd() const { return fd_; }

  private:
    std::filesystem::path folder_;
    int fd_ = -1;
    ErrorCode code_ = err::kSuccess;
    RecoveryFolderScope* outer_ = nullptr;
};

// Creates `folder` with every missing parent. An existing folder is success; a file in the way,
// or any other failure, gives its error code. `*linkRefused`, when given, tells whether a
// symbolic link below a RecoveryFolderScope was the reason.
ErrorCode CreateFolderTree(const std::filesystem::path& folder, bool* linkRefused = nullptr);

// Takes the name `path` for a recovered file (an empty file) or folder (`folder`): the create is
// exclusive, so err::kFileExists says something took the name first and nothing was replaced.
// Its folder must exist. `*linkRefused` as for CreateFolderTree.
ErrorCode ReserveTarget(const std::filesystem::path& path, bool folder, bool* linkRefused);

// One recovered file being written. The target is opened (or created) without truncation and
// written from its start; `Close` then cuts it to the bytes written, so a file recovered over an
// older, longer one keeps no stale tail.
class RecoveryTarget {
  public:
    RecoveryTarget() = default;
    // Only a copy that failed or was cancelled leaves its target open: that file is given up,
    // and how it closes changes nothing of the copy's result.
    ~RecoveryTarget() { static_cast<void>(Close()); }
    RecoveryTarget(const RecoveryTarget&) = delete;
    RecoveryTarget& operator=(const RecoveryTarget&) = delete;

    ErrorCode Open(const std::filesystem::path& path);
    bool IsOpen() const { return file_.IsOpen(); }
    // Writes every byte or returns the error; what was written before an error stays.
    ErrorCode Write(std::span<const uint8_t> data);
    uint64_t Written() const { return written_; }
    // Cuts the file to the bytes written and closes it. Returns the first error of the two.
    ErrorCode Close();

  private:
    FileHandle file_;
    uint64_t written_ = 0;
};

}  // namespace torvane
