// Random access to the bytes of a candidate file, for the walks that follow a format's own
// structure to its end.
//
// The file starts at the carving context's start LBA. Every read is checked here once: nothing
// is handed out past the walk's cap or the source's end, a failed read hands out nothing, and
// the bytes come from a window of whole sectors in the context's walk buffer, so the walks never
// see a sector size or a source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace torvane {

class CarveContext;

class FileWindow {
  public:
    // The most bytes one `At` hands out.
    static constexpr size_t kMaxView = 4096;

    FileWindow(CarveContext& context, uint64_t cap);

    // Bytes the file may span: the cap, or less where the source ends first.
    uint64_t Limit() const { return limit_; }

    // `count` (at most kMaxView) bytes at file offset `offset`; fewer where the limit comes
    // first; empty when `offset` is at or past the limit or the read fails.
    std::span<const uint8_t> At(uint64_t offset, size_t count);
    // The bytes from `offset` to the end of the window holding it, for walks that scan forward:
    // at least `atLeast` (at most kMaxView) bytes where the limit leaves them, none when
    // `offset` is at or past the limit or the read fails.
    std::span<const uint8_t> From(uint64_t offset, size_t atLeast = 1);
    // Offset of the first `pattern` (at most kMaxView bytes) at or after `offset`, or nothing
    // before the limit.
    std::optional<uint64_t> Find(uint64_t offset, std::string_view pattern);
    // True when all of `count` bytes at `offset` are there.
    bool Has(uint64_t offset, size_t count) { return At(offset, count).size() == count; }

    CarveContext& context() { return context_; }

  private:
    // Makes the window hold `offset` with at least `count` bytes after it where they exist.
    bool Load(uint64_t offset, size_t count);

    CarveContext& context_;
    uint64_t sectorSize_;
    uint64_t limit_;
    std::span<uint8_t> buffer_;
    uint64_t windowStart_ = 0;
    size_t windowBytes_ = 0;
};

}  // namespace torvane
