// FoundRefBuilder: the references of a type search, gathered while its records stream past.
//
// Per taken record it holds only the record's place, its type group and the first 16 folded
// bytes of its name (its listing key), 32 bytes in all; the records themselves stay in the logs.
// Finishing sorts the references into the order of the copying search: names in listing order,
// equal names by part and then by record number. The rare names that agree in their first 16
// bytes are settled by reading just those records back, 16 bytes further at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/found_file.h"
#include "engine/found_refs.h"
#include "platform/error.h"

namespace torvane {

// Reads the records of references (IFoundRefSearch::ReadFound).
using FoundRecordReader =
    std::function<ErrorCode(std::span<const FoundRef> refs, std::vector<FoundFile>* out)>;

class FoundRefBuilder {
  public:
    // Adds a taken record of `part`; references keep the order they were added in until Finish.
    // Throws std::bad_alloc.
    void Add(uint8_t part, uint32_t recordNumber, const FoundFile& record);
    // Room for up to `count` references, so that the list never moves while it grows: a
    // reservation costs memory only as far as it is filled. Without the room the list grows as
    // usual.
    void Reserve(uint64_t count);
    size_t size() const { return entries_.size(); }
    // The reference added as the i-th (before Finish).
    FoundRef RefAt(size_t i) const;
    // Leaves out every reference whose flag is set, `drop` being in the order they were added.
    void Drop(const std::vector<bool>& drop);

    // Sorts into result order and moves the references into `out`, reading the records of
    // names that share their first 16 bytes through `read`. The builder is empty afterwards.
    // A read error is returned, `out` then holding every reference, some not yet in order.
    ErrorCode Finish(const FoundRecordReader& read, FoundRefs* out);

  private:
    struct Entry {
        uint64_t head = 0;  // folded name bytes, as in ListingKey, at the current depth
        uint64_t next = 0;
        uint32_t recordNumber = 0;
        uint32_t typeGroup = 0;
        uint8_t part = 0;
        bool longer = false;  // the name goes on past the bytes packed so far
    };
    static bool Before(const Entry& a, const Entry& b);
    uint32_t GroupOf(std::string_view name);
    // Sorts entries whose names agree in their first `depth` * 16 bytes by the next 16.
    ErrorCode Refine(std::span<Entry> run, size_t depth, const FoundRecordReader& read);
    // Refines every run of `entries` whose packed bytes agree and whose names go on.
    ErrorCode RefineRuns(std::span<Entry> entries, size_t depth, const FoundRecordReader& read);

    std::vector<Entry> entries_;
    std::vector<FoundTypeGroup> groups_;
    std::map<std::pair<uint8_t, std::string>, uint32_t> groupIds_;
    std::string lastExtension_;
    uint32_t lastGroup_ = 0;
};

}  // namespace torvane
