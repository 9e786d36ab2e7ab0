// The results of a type search as references into the scan logs, and the search that gives them.
//
// A type search over a deep scan of millions of files would need hundreds of megabytes as copies
// of the 346-byte records. A reference names only where a record lies (which part engine keeps
// it, and its number in that part's main log) and the type group it is shown under, so a list of
// references costs 12 bytes a file; front ends read the records back in pieces as they show or
// copy them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"

namespace torvane {

// The category folders of recovery, in the order the type tree shows them.
inline constexpr std::array<std::string_view, 6> kCategoryOrder = {"photo",    "audio",   "video",
                                                                   "document", "archive", "others"};

// A category's place in kCategoryOrder (kCategoryOrder.size() for a text that is none).
size_t CategoryIndex(std::string_view category);

struct FoundRef {
    uint32_t recordNumber = 0;  // 1-based position in the part's main log
    uint32_t typeGroup = 0;     // index into FoundRefs::Groups()
    uint8_t part = 0;           // which of the engine's logs; 0 for an engine with one log

    bool operator==(const FoundRef&) const = default;
};

// What a search result is grouped under when shown: its category and its type key.
struct FoundTypeGroup {
    uint8_t category = 0;  // index into kCategoryOrder
    std::string type;      // the type key of the name (lower-case extension, aliases joined)

    bool operator==(const FoundTypeGroup&) const = default;
};

class FoundRefs {
  public:
    std::span<const FoundRef> Refs() const { return refs_; }
    size_t size() const { return refs_.size(); }
    bool empty() const { return refs_.empty(); }
    const FoundRef& operator[](size_t i) const { return refs_[i]; }
    std::span<const FoundTypeGroup> Groups() const { return groups_; }
    const FoundTypeGroup& GroupOf(const FoundRef& ref) const { return groups_[ref.typeGroup]; }

    void Clear();
    // Replaces the contents; every reference's group must index `groups`.
    void Assign(std::vector<FoundRef> refs, std::vector<FoundTypeGroup> groups);

    // Puts the references in the order of the results page: category in kCategoryOrder, then
    // type key ascending, then the order they had (a stable sort). Throws std::bad_alloc.
    void OrderByType();

  private:
    std::vector<FoundRef> refs_;
    std::vector<FoundTypeGroup> groups_;
};

// The type search of an engine that keeps its finds in scan logs.
class IFoundRefSearch {
  public:
    // The files `FindByType` would give for the same filter, in the same order, as references.
    // Progress goes to the find callback, and its non-zero answer ends the search with what was
    // gathered, as FindByType does.
    virtual ErrorCode FindRefsByType(std::string_view typeFilter, FoundRefs* out) = 0;
    // The records of `refs`, in their order. A reference to a record the log does not hold ends
    // the read: `out` then holds the records before it and err::kReadFault (or the read's error) is
    // returned; a part the engine does not have gives err::kInvalidParameter the same way.
    virtual ErrorCode ReadFound(std::span<const FoundRef> refs, std::vector<FoundFile>* out) = 0;

  protected:
    ~IFoundRefSearch() = default;
};

// The reference search of `engine`; null for an engine that has none.
IFoundRefSearch* FoundRefSearchOf(IFileRecoveryParse* engine);

// The records of references [first, first + count) of `refs`, fewer at the list's end;
// err::kInvalidParameter when `first` lies past the end.
ErrorCode ReadFoundPiece(IFoundRefSearch& search, const FoundRefs& refs, size_t first, size_t count,
                         std::vector<FoundFile>* out);

}  // namespace torvane
