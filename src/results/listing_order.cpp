#include "results/listing_order.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

constexpr uint32_t kPackedBytes = kListingKeyBytes;

// Asks for every cache line of a record.
void Prefetch(const FoundFile& record) {
    const auto* bytes = reinterpret_cast<const char*>(&record);
    for (size_t offset = 0; offset < sizeof(FoundFile); offset += 64)
        __builtin_prefetch(bytes + offset);
}

bool KeyBefore(const ListingKey& a, const ListingKey& b) {
    if (a.head != b.head)
        return a.head < b.head;
    if (a.next != b.next)
        return a.next < b.next;
    if (a.length > kPackedBytes && b.length > kPackedBytes) {
        const std::string_view restA(a.name + kPackedBytes, a.length - kPackedBytes);
        const std::string_view restB(b.name + kPackedBytes, b.length - kPackedBytes);
        if (NameBefore(restA, restB))
            return true;
        if (NameBefore(restB, restA))
            return false;
    } else if (a.length != b.length) {
        // Equal packed bytes: the shorter name is the other's first 16 bytes.
        return a.length < b.length;
    }
    return a.position < b.position;
}

// Below this many keys a comparison sort is quicker than counting bytes.
constexpr size_t kRadixFrom = 512;

// Sorts by `head` alone, one byte at a time from the least significant (a stable LSD radix
// sort); bytes every key has alike take no pass, as in names sharing a stem.
void SortByHead(std::span<ListingKey> keys) {
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (const ListingKey& key : keys) {
        for (size_t b = 0; b < 8; ++b)
            ++counts[b][(key.head >> (8 * b)) & 0xFF];
    }
    std::vector<ListingKey> spare(keys.size());
    std::span<ListingKey> from = keys;
    std::span<ListingKey> to = spare;
    for (size_t b = 0; b < 8; ++b) {
        std::array<uint32_t, 256>& count = counts[b];
        if (std::find(count.begin(), count.end(), keys.size()) != count.end())
            continue;
        uint32_t sum = 0;
        for (uint32_t& c : count) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (const ListingKey& key : from)
            to[count[(key.head >> (8 * b)) & 0xFF]++] = key;
        std::swap(from, to);
    }
    if (from.data() != keys.data())
        std::copy(from.begin(), from.end(), keys.begin());
}

}  // namespace

ListingKey MakeListingKey(std::string_view name, uint32_t position) {
    ListingKey key;
    key.name = name.data();
    key.length = static_cast<uint32_t>(name.size());
    key.position = position;
    const size_t packed = std::min<size_t>(name.size(), kPackedBytes);
    for (size_t k = 0; k < packed; ++k) {
        const uint64_t folded = FoldAsciiUpper(name[k]);
        if (k < 8)
            key.head |= folded << (8 * (7 - k));
        else
            key.next |= folded << (8 * (15 - k));
    }
    return key;
}

void SortListingKeys(std::span<ListingKey> keys) {
    if (keys.size() < kRadixFrom) {
        std::sort(keys.begin(), keys.end(), KeyBefore);
        return;
    }
    SortByHead(keys);
    // Keys sharing a head are few next to each other in most logs; the rest of the order is
    // settled among them.
    for (size_t start = 0; start < keys.size();) {
        size_t end = start + 1;
        while (end < keys.size() && keys[end].head == keys[start].head)
            ++end;
        if (end - start > 1)
            std::sort(keys.begin() + static_cast<std::ptrdiff_t>(start),
                      keys.begin() + static_cast<std::ptrdiff_t>(end), KeyBefore);
        start = end;
    }
}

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
    // Files first, then folders, each group in its own order.
    std::vector<ListingKey> keys;
    keys.reserve(count);
    size_t files = 0;
    for (const bool folders : {false, true}) {
        for (size_t i = 0; i < count; ++i) {
            const FoundFile& record = (*records)[i];
            if ((record.isFolder != 0) == folders)
                keys.push_back(MakeListingKey(record.Name(), static_cast<uint32_t>(i)));
        }
        if (!folders)
            files = keys.size();
    }
    SortListingKeys(std::span(keys).first(files));
    SortListingKeys(std::span(keys).subspan(files));
    ApplyListingOrder(keys, records);
}

void ApplyListingOrder(std::span<const ListingKey> keys, std::vector<FoundFile>* records) {
    const size_t count = records->size();
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = keys[i].position;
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
