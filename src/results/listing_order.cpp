#include "results/listing_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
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

// The listing order of `count` records given by their names and folder flags, as a list of
// positions. The folded names are made once, side by side, so the sort compares plain bytes
// close together instead of folding at every step.
template <typename NameOf, typename IsFolder>
std::vector<uint32_t> ListingOrder(size_t count, NameOf nameOf, IsFolder isFolder) {
    struct Key {
        std::string_view folded;
        bool folder;
    };
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += nameOf(i).size();
    std::string arena;
    arena.reserve(total);
    std::vector<Key> keys(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view name = nameOf(i);
        const size_t start = arena.size();
        for (const char c : name)
            arena.push_back(static_cast<char>(FoldAsciiUpper(c)));
        keys[i] = {std::string_view(arena.data() + start, name.size()), isFolder(i)};
    }
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Key& ka = keys[a];
        const Key& kb = keys[b];
        if (ka.folder != kb.folder)
            return !ka.folder;
        return ka.folded < kb.folded;
    });
    return order;
}

// Asks for every cache line of a record.
void Prefetch(const FoundFile& record) {
    const auto* bytes = reinterpret_cast<const char*>(&record);
    for (size_t offset = 0; offset < sizeof(FoundFile); offset += 64)
        __builtin_prefetch(bytes + offset);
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
    const size_t count = records->size();
    if (count < 2)
        return;
    std::vector<uint32_t> order = ListingOrder(
        count, [&](size_t i) { return (*records)[i].Name(); },
        [&](size_t i) { return (*records)[i].isFolder != 0; });
    // Apply the permutation in place, one cycle at a time: no second copy of the records. The
    // cycle jumps through memory, so the record a few steps ahead is fetched early.
    constexpr int kAhead = 6;
    for (uint32_t start = 0; start < count; ++start) {
        if (order[start] == start)
            continue;
        uint32_t ahead = start;
        for (int i = 0; i < kAhead && order[ahead] != start; ++i) {
            ahead = order[ahead];
            Prefetch((*records)[ahead]);
        }
        FoundFile held = (*records)[start];
        uint32_t slot = start;
        while (true) {
            const uint32_t from = order[slot];
            order[slot] = slot;
            if (from == start) {
                (*records)[slot] = held;
                break;
            }
            if (order[ahead] != start && ahead != start) {
                ahead = order[ahead];
                Prefetch((*records)[ahead]);
            }
            (*records)[slot] = (*records)[from];
            slot = from;
        }
    }
}

}  // namespace torvane
