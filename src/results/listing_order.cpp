#include "results/listing_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>

namespace torvane {

namespace {

unsigned FoldAsciiUpper(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

bool NameBefore(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned ca = FoldAsciiUpper(a[i]);
        const unsigned cb = FoldAsciiUpper(b[i]);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

}  // namespace

bool ListsBefore(const FoundFile& a, const FoundFile& b) {
    const bool aFolder = a.isFolder != 0;
    const bool bFolder = b.isFolder != 0;
    if (aFolder != bFolder)
        return !aFolder;
    return NameBefore(a.Name(), b.Name());
}

void SortForListing(std::vector<FoundFile>* records) {
    if (records->size() < 2)
        return;
    // Sorting indices keeps the moves of the large records to one pass.
    std::vector<uint32_t> order(records->size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return ListsBefore((*records)[a], (*records)[b]);
    });
    // Apply the permutation in place, one cycle at a time: no second copy of the records.
    for (uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        FoundFile held = (*records)[start];
        uint32_t slot = start;
        while (true) {
            const uint32_t from = order[slot];
            order[slot] = slot;
            if (from == start) {
                (*records)[slot] = held;
                break;
            }
            (*records)[slot] = (*records)[from];
            slot = from;
        }
    }
}

}  // namespace torvane
