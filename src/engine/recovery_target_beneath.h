// Opening and creating paths beneath an open folder without following a symbolic link.
//
// A recovered file must land below the folder the user chose even when something below it (a
// category folder, say) is a symbolic link to elsewhere: every step from the folder down is taken
// relative to its descriptor, and a link at any step is refused.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/error.h"

namespace torvane {

// What a step beneath the folder ended with: the error code, and whether a symbolic link below
// the folder was what refused it (the code is then err::kAccessDenied).
struct BeneathResult {
    ErrorCode code = err::kSuccess;
    bool linkRefused = false;
};

// Opens `relative` (a path of plain names below `folderFd`, no "..") with `flags` (O_NOFOLLOW and
// O_CLOEXEC are added) and `mode`, storing the descriptor in `*fd`. Uses openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, else OpenBeneathByWalk.
BeneathResult OpenBeneath(int folderFd, const std::filesystem::path& relative, int flags,
                          mode_t mode, int* fd);
// The same with openat one name at a time, each folder opened with O_DIRECTORY | O_NOFOLLOW: what
// kernels without openat2 use.
BeneathResult OpenBeneathByWalk(int folderFd, const std::filesystem::path& relative, int flags,
                                mode_t mode, int* fd);

// Creates the folders of `relative` below `folderFd` that are missing (mkdirat), refusing a
// symbolic link or a file at any step.
BeneathResult MakeFoldersBeneath(int folderFd, const std::filesystem::path& relative);

}  // namespace torvane
