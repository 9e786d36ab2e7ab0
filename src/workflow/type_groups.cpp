#include "workflow/type_groups.h"

#include <algorithm>

#include "engine/target_path.h"
#include "results/type_selection.h"

namespace torvane::workflow {
namespace {

size_t CategoryIndex(std::string_view category) {
    const auto found = std::find(kCategoryOrder.begin(), kCategoryOrder.end(), category);
    return static_cast<size_t>(found - kCategoryOrder.begin());
}

}  // namespace

std::vector<ListedFile> GroupByType(std::span<const FoundFile> results) {
    std::vector<ListedFile> listed;
    listed.reserve(results.size());
    for (const FoundFile& record : results) {
        const std::string_view name = record.Name();
        listed.push_back({&record, CategoryFolder(name), TypeMapKey(name)});
    }
    std::stable_sort(listed.begin(), listed.end(), [](const ListedFile& a, const ListedFile& b) {
        const size_t categoryA = CategoryIndex(a.category);
        const size_t categoryB = CategoryIndex(b.category);
        return categoryA != categoryB ? categoryA < categoryB : a.type < b.type;
    });
    return listed;
}

}  // namespace torvane::workflow
