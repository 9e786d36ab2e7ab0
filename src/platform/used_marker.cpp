#include "platform/used_marker.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/folders.h"

namespace torvane {

namespace {

std::filesystem::path MarkerPath() {
    return DataFolder() / "Used";
}

}  // namespace

bool HasUsedMarker() {
    std::error_code ec;
    return std::filesystem::symlink_status(MarkerPath(), ec).type() !=
           std::filesystem::file_type::not_found;
}

void CreateUsedMarker() {
    std::error_code ec;
    std::filesystem::create_directories(DataFolder(), ec);
    // O_EXCL: a marker that is already there (or anything in its place) is never touched.
    const int fd = ::open(MarkerPath().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

}  // namespace torvane
