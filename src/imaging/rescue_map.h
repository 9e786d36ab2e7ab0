// The map of a rescue copy: which areas of the source have been copied, which are still to be
// read, which failed and are being narrowed down, and which are unreadable sectors.
//
// The map covers bytes [0, size) of the source range (byte k is byte k of the image) as adjacent
// blocks, each with one status; neighbours of the same status are merged, so a map of a disk with
// few bad areas stays small whatever the disk's size. On disk it uses the mapfile format of GNU
// ddrescue, so that ddrescue and ddrescuelog read what this writes and the other way round.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace torvane {

// The block states, with their mapfile characters.
enum class AreaStatus : char {
    kNonTried = '?',    // not read yet
    kNonTrimmed = '*',  // a read of this piece failed; its edges are not yet read sector-wise
    kNonScraped = '/',  // edges done; the sectors inside are still to be read one by one
    kBadSector = '-',   // a sector (or run of them) that failed when read alone
    kFinished = '+',    // copied
};

// Which stage of the copy was under way when the map was written (the first line of a mapfile).
enum class RescuePhase : char {
    kCopying = '?',  // the forward pass (current_pass 1) or the pass from both ends (2)
    kTrimming = '*',
    kScraping = '/',
    kRetrying = '-',
    kFinished = '+',
};

struct RescueArea {
    uint64_t pos = 0;
    uint64_t size = 0;
    AreaStatus status = AreaStatus::kNonTried;
};

class RescueMap {
  public:
    // One non-tried block over [0, size).
    explicit RescueMap(uint64_t size = 0);

    uint64_t size() const { return size_; }
    // Gives [pos, pos + size) the status `status` (clamped to the map).
    void Set(uint64_t pos, uint64_t size, AreaStatus status);
    // The block holding `pos`; pos < size().
    RescueArea AreaAt(uint64_t pos) const;
    // The first block of `status` that ends after `from`, cut to start at `from` at the
    // earliest; false when there is none.
    bool NextArea(uint64_t from, AreaStatus status, RescueArea* out) const;
    // Calls `visit(area)` for every block in order.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const auto& [pos, block] : blocks_)
            visit(RescueArea{pos, block.size, block.status});
    }

    uint64_t BytesWith(AreaStatus status) const { return bytes_[Index(status)]; }
    uint64_t AreasWith(AreaStatus status) const { return areas_[Index(status)]; }
    size_t BlockCount() const { return blocks_.size(); }

    RescuePhase phase = RescuePhase::kCopying;
    int pass = 1;             // current_pass: 1 forward, 2 both ends, 3 trim, 4 scrape, 5+ retry
    uint64_t currentPos = 0;  // where the copy was when the map was written
    // Where the last block of the parsed text ended: the size of the source it was made for,
    // which may differ from the size it was parsed for. 0 for a map made here.
    uint64_t listedEnd = 0;

  private:
    struct Block {
        uint64_t size;
        AreaStatus status;
    };
    static size_t Index(AreaStatus status);
    // Makes `pos` the start of a block (no-op at 0, at size() and at existing starts).
    void SplitAt(uint64_t pos);
    void Add(AreaStatus status, uint64_t bytes, int64_t areas);

    uint64_t size_ = 0;
    std::map<uint64_t, Block> blocks_;
    uint64_t bytes_[5] = {};
    uint64_t areas_[5] = {};
};

// Parses mapfile text for a source of `size` bytes. Blocks must be in order and must not
// overlap; gaps and the end past the last block are non-tried. A block reaching past `size`,
// a malformed line, or an unknown status gives err::kInvalidParameter with `error` saying which
// line.
ErrorCode ParseRescueMap(std::string_view text, uint64_t size, RescueMap* out, std::string* error);

// The mapfile text of `map`, `program` named in its first comment.
std::string FormatRescueMap(const RescueMap& map, std::string_view program);

// Reads and parses the map at `path` (at most 256 MiB).
ErrorCode LoadRescueMap(const std::filesystem::path& path, uint64_t size, RescueMap* out,
                        std::string* error);

// Writes the map atomically: a temporary file beside `path`, flushed, renamed over it, and the
// folder flushed, so that a crash leaves either the old map or the new one.
ErrorCode SaveRescueMap(const std::filesystem::path& path, const RescueMap& map,
                        std::string_view program);

}  // namespace torvane
