// Where recovered data is written: target folders and target files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/error.h"
#include "platform/file_handle.h"

namespace torvane {

// Creates `folder` with every missing parent. An existing folder is success; a file in the way,
// or any other failure, gives its error code.
ErrorCode CreateFolderTree(const std::filesystem::path& folder);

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
