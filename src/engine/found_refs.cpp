#include "engine/found_refs.h"

#include <algorithm>
#include <numeric>

namespace torvane {

size_t CategoryIndex(std::string_view category) {
    const auto found = std::find(kCategoryOrder.begin(), kCategoryOrder.end(), category);
    return static_cast<size_t>(found - kCategoryOrder.begin());
}

void FoundRefs::Clear() {
    refs_ = {};
    groups_ = {};
}

void FoundRefs::Assign(std::vector<FoundRef> refs, std::vector<FoundTypeGroup> groups) {
    refs_ = std::move(refs);
    groups_ = std::move(groups);
}

void FoundRefs::OrderByType() {
    // Groups are few next to the references: rank them, then place the references by a
    // counting sort over the ranks, which keeps their order within a group.
    std::vector<uint32_t> byGroup(groups_.size());
    std::iota(byGroup.begin(), byGroup.end(), 0U);
    std::sort(byGroup.begin(), byGroup.end(), [&](uint32_t a, uint32_t b) {
        const FoundTypeGroup& x = groups_[a];
        const FoundTypeGroup& y = groups_[b];
        return x.category != y.category ? x.category < y.category : x.type < y.type;
    });
    // Counts per group first, then the first place of each group in rank order.
    std::vector<size_t> place(groups_.size(), 0);
    for (const FoundRef& ref : refs_)
        ++place[ref.typeGroup];
    size_t next = 0;
    for (const uint32_t group : byGroup) {
        const size_t count = place[group];
        place[group] = next;
        next += count;
    }
    std::vector<FoundRef> ordered(refs_.size());
    for (const FoundRef& ref : refs_)
        ordered[place[ref.typeGroup]++] = ref;
    refs_ = std::move(ordered);
}

IFoundRefSearch* FoundRefSearchOf(IFileRecoveryParse* engine) {
    return dynamic_cast<IFoundRefSearch*>(engine);
}

ErrorCode ReadFoundPiece(IFoundRefSearch& search, const FoundRefs& refs, size_t first, size_t count,
                         std::vector<FoundFile>* out) {
    out->clear();
    if (first > refs.size())
        return err::kInvalidParameter;
    return search.ReadFound(refs.Refs().subspan(first, std::min(count, refs.size() - first)), out);
}

}  // namespace torvane
