// Byte ranges of an image that hold none of its source's data, and the count of reads that
// touched them.
//
// A rescued image keeps zeros where its source could not be read, and its map says where. The
// engines open an image by its path wherever they need it, several times over, so the ranges are
// registered for the image file itself (its device and inode, whatever path names it): every
// OpenImageFile of that file while the registration lives reads through a device that counts the
// reads touching the ranges. Those reads still return the image's zeros, so a scan finds what it
// found before; a front end tells which copies read such zeros as data.
//
// The count is kept per thread: an engine copies a file on the thread that asked for it, so the
// count before and after the copy tells whether that copy read an unreadable area, whatever
// other threads read meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "disk/sector_source.h"
#include "platform/error.h"

namespace torvane {

struct UnreadableRange {
    uint64_t offset = 0;
    uint64_t length = 0;

    bool operator==(const UnreadableRange&) const = default;
};

class UnreadableAreas {
  public:
    // The ranges in any order; overlapping and adjacent ones are merged, empty ones dropped.
    explicit UnreadableAreas(std::vector<UnreadableRange> ranges);

    // Whether [offset, offset + length) shares a byte with a range.
    bool Touches(uint64_t offset, uint64_t length) const;
    // Sorted, disjoint and not adjacent.
    std::span<const UnreadableRange> ranges() const { return ranges_; }
    bool empty() const { return ranges_.empty(); }

  private:
    std::vector<UnreadableRange> ranges_;
};

// Reads `inner` and counts, for the reading thread, each read that touches `areas`.
class UnreadableAreaDevice final : public SectorDevice {
  public:
    UnreadableAreaDevice(std::unique_ptr<SectorDevice> inner,
                         std::shared_ptr<const UnreadableAreas> areas)
        : inner_(std::move(inner)), areas_(std::move(areas)) {}
    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override;
    bool CurrentBytes(uint64_t* bytes) const override { return inner_->CurrentBytes(bytes); }

  private:
    std::unique_ptr<SectorDevice> inner_;
    std::shared_ptr<const UnreadableAreas> areas_;
};

// Reads this thread made, since it began, that touched a registered unreadable area.
uint64_t UnreadableReadsOnThisThread();

// Holds a registration; its end (destruction or Reset) withdraws it. Devices opened meanwhile
// keep counting.
class UnreadableAreasRegistration {
  public:
    UnreadableAreasRegistration() = default;
    ~UnreadableAreasRegistration() { Reset(); }
    UnreadableAreasRegistration(UnreadableAreasRegistration&& other) noexcept
        : id_(std::exchange(other.id_, 0)) {}
    UnreadableAreasRegistration& operator=(UnreadableAreasRegistration&& other) noexcept;
    UnreadableAreasRegistration(const UnreadableAreasRegistration&) = delete;
    UnreadableAreasRegistration& operator=(const UnreadableAreasRegistration&) = delete;

    bool active() const { return id_ != 0; }
    void Reset();

  private:
    friend ErrorCode RegisterUnreadableAreas(const std::filesystem::path&,
                                             std::shared_ptr<const UnreadableAreas>,
                                             UnreadableAreasRegistration*);
    uint64_t id_ = 0;
};

// Registers `areas` for the file at `image` (replacing an earlier registration of the same file
// until this one ends). The error of a file that cannot be looked at.
ErrorCode RegisterUnreadableAreas(const std::filesystem::path& image,
                                  std::shared_ptr<const UnreadableAreas> areas,
                                  UnreadableAreasRegistration* out);

// `device`, read from the open file `fd`, wrapped in an UnreadableAreaDevice when areas are
// registered for that file; else `device` itself.
std::unique_ptr<SectorDevice> WithRegisteredUnreadableAreas(int fd,
                                                            std::unique_ptr<SectorDevice> device);

}  // namespace torvane
