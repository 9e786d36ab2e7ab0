#include "disk/unreadable_areas.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace torvane {

namespace {

thread_local uint64_t unreadableReads = 0;

// A file as the kernel knows it, so that every path naming it finds its registration.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

struct Registration {
    uint64_t id = 0;
    FileIdentity file;
    std::shared_ptr<const UnreadableAreas> areas;
};

// Few images are open at a time: a list searched from its newest end will do.
struct Registry {
    std::mutex mutex;
    std::vector<Registration> entries;
    uint64_t lastId = 0;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

UnreadableAreas::UnreadableAreas(std::vector<UnreadableRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const UnreadableRange& a, const UnreadableRange& b) {
        return a.offset < b.offset;
    });
    for (const UnreadableRange& range : ranges) {
        if (range.length == 0)
            continue;
        const uint64_t end =
            range.length > UINT64_MAX - range.offset ? UINT64_MAX : range.offset + range.length;
        if (!ranges_.empty() && range.offset <= ranges_.back().offset + ranges_.back().length) {
            UnreadableRange& last = ranges_.back();
            last.length = std::max(last.offset + last.length, end) - last.offset;
        } else {
            ranges_.push_back({range.offset, end - range.offset});
        }
    }
}

bool UnreadableAreas::Touches(uint64_t offset, uint64_t length) const {
    if (length == 0)
        return false;
    // The first range that ends after `offset`; it touches when it starts before the end.
    const auto it = std::upper_bound(
        ranges_.begin(), ranges_.end(), offset,
        [](uint64_t at, const UnreadableRange& range) { return at < range.offset + range.length; });
    return it != ranges_.end() && (it->offset <= offset || it->offset - offset < length);
}

ErrorCode UnreadableAreaDevice::ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) {
    const ErrorCode rc = inner_->ReadAt(offset, buffer, got);
    // A failed read hands over no bytes; the reader sees its error.
    if (rc == err::kSuccess && areas_->Touches(offset, *got))
        ++unreadableReads;
    return rc;
}

uint64_t UnreadableReadsOnThisThread() {
    return unreadableReads;
}

UnreadableAreasRegistration& UnreadableAreasRegistration::operator=(
    UnreadableAreasRegistration&& other) noexcept {
    if (this != &other) {
        Reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void UnreadableAreasRegistration::Reset() {
    if (id_ == 0)
        return;
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    std::erase_if(registry.entries, [this](const Registration& entry) { return entry.id == id_; });
    id_ = 0;
}

ErrorCode RegisterUnreadableAreas(const std::filesystem::path& image,
                                  std::shared_ptr<const UnreadableAreas> areas,
                                  UnreadableAreasRegistration* out) {
    struct stat status = {};
    if (::stat(image.c_str(), &status) != 0)
        return SetLastErrorFromErrno(errno);
    out->Reset();
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    out->id_ = ++registry.lastId;
    registry.entries.push_back({out->id_, {status.st_dev, status.st_ino}, std::move(areas)});
    return err::kSuccess;
}

std::unique_ptr<SectorDevice> WithRegisteredUnreadableAreas(int fd,
                                                            std::unique_ptr<SectorDevice> device) {
    Registry& registry = TheRegistry();
    std::shared_ptr<const UnreadableAreas> areas;
    {
        const std::lock_guard lock(registry.mutex);
        if (registry.entries.empty())
            return device;
        struct stat status = {};
        if (::fstat(fd, &status) != 0)
            return device;
        const FileIdentity file{status.st_dev, status.st_ino};
        const auto newest =
            std::find_if(registry.entries.rbegin(), registry.entries.rend(),
                         [&](const Registration& entry) { return entry.file == file; });
        if (newest == registry.entries.rend())
            return device;
        areas = newest->areas;
    }
    return std::make_unique<UnreadableAreaDevice>(std::move(device), std::move(areas));
}

}  // namespace torvane
