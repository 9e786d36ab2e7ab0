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
// positions. The folded names are made once, side by side; their first 16 bytes are also packed
// into two numbers (most significant byte first, zero-padded, and names hold no zero byte), so
// most comparisons are two integer comparisons on the key itself.
template <typename NameOf, typename IsFolder>
std::vector<uint32_t> ListingOrder(size_t count, NameOf nameOf, IsFolder isFolder) {
    struct Key {
        uint64_t head;
        uint64_t next;
        const char* folded;
        uint32_t length;
        uint32_t position;
        bool folder;
    };
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += nameOf(i).size();
    std::string arena(total, '\0');
    std::vector<Key> keys(count);
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view name = nameOf(i);
        Key& key = keys[i];
        key.folded = arena.data() + used;
        key.length = static_cast<uint32_t>(name.size());
        key.position = static_cast<uint32_t>(i);
        key.folder = isFolder(i);
        key.head = key.next = 0;
        for (size_t k = 0; k < name.size(); ++k) {
            const unsigned folded = FoldAsciiUpper(name[k]);
            arena[used + k] = static_cast<char>(folded);
            if (k < 8)
                key.head |= static_cast<uint64_t>(folded) << (8 * (7 - k));
            else if (k < 16)
                key.next |= static_cast<uint64_t>(folded) << (8 * (15 - k));
        }
        used += name.size();
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.folder != b.folder)
            return !a.folder;
        if (a.head != b.head)
            return a.head < b.head;
        if (a.next != b.next)
            return a.next < b.next;
        if (a.length <= 16 || b.length <= 16)
            return a.length < b.length;
        return std::string_view(a.folded + 16, a.length - 16) <
               std::string_view(b.folded + 16, b.length - 16);
    });
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = keys[i].position;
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
