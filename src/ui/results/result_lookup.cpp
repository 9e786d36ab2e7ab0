#include "ui/results/result_lookup.h"

#include <algorithm>

namespace torvane::ui {

ErrorCode ResultLookup::Build(const workflow::FoundFileList& results) {
    Clear();
    ids_.reserve(results.size());
    const ErrorCode code = results.ForEach([this](size_t index, const FoundFile& record) {
        ids_.emplace_back(RecordId(record), static_cast<uint32_t>(index));
        return true;
    });
    std::sort(ids_.begin(), ids_.end());
    built_ = true;
    return code;
}

void ResultLookup::Clear() {
    ids_.clear();
    ids_.shrink_to_fit();
    built_ = false;
}

std::optional<uint32_t> ResultLookup::Find(uint64_t id) const {
    const auto it =
        std::lower_bound(ids_.begin(), ids_.end(), std::pair<uint64_t, uint32_t>{id, 0});
    if (it == ids_.end() || it->first != id)
        return std::nullopt;
    return it->second;
}

}  // namespace torvane::ui
