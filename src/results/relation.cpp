/*
 * Converts the folder relation between its map and its one-line text. Parsing hops from marker to
 * marker and skips what lies between them, so damage costs entries but does not stop the reading.
 * Numbers saturate instead of wrapping, which lets oversized ones be recognised and dropped.
 * Formatting computes an upper bound for the length first and then writes without further growth.
 */
#include "results/relation.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace torvane {

namespace {

constexpr std::string_view kEntryStart = " | ";
constexpr std::string_view kListStart = "- [";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leading decimal digits of `text`; saturates at the largest value instead of wrapping.
uint64_t LeadingUnsigned(std::string_view text) {
    uint64_t value = 0;
    for (size_t i = 0; i < text.size() && IsDigit(text[i]); ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // Tested before multiplying: value * 10 + digit fits exactly when value is at most (max -
        // digit) / 10.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::numeric_limits<uint64_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

// A signed decimal number at the start of `text` after blanks, saturated to 32 bits; 0 when
// there is none.
int64_t LeadingSigned(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const uint64_t magnitude = LeadingUnsigned(text.substr(i));
    // This is 2147483648, the magnitude of the smallest 32-bit number. A positive number clipped
    // to it is still one above the largest record number, so KeepRecordNumber drops it instead of
    // keeping a wrong record.
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + 1;
    const uint64_t clipped = magnitude > kLimit ? kLimit : magnitude;
    return negative ? -static_cast<int64_t>(clipped) : static_cast<int64_t>(clipped);
}

void KeepRecordNumber(std::string_view text, std::vector<int32_t>* numbers) {
    const int64_t value = LeadingSigned(text);
    if (value >= 1 && value <= std::numeric_limits<int32_t>::max())
        numbers->push_back(static_cast<int32_t>(value));
}

}  // namespace

void ParseRelationText(std::string_view text, RelationMap* map) {
    size_t pos = 0;
    while (true) {
        const size_t entry = text.find(kEntryStart, pos);
        if (entry == std::string_view::npos)
            return;
        const size_t keyStart = entry + kEntryStart.size();
        const RelationKey key = LeadingUnsigned(text.substr(keyStart));
        const size_t list = text.find(kListStart, keyStart);
        if (list == std::string_view::npos)
            return;
        std::vector<int32_t> numbers;
        size_t numberStart = list + kListStart.size();
        size_t scan = numberStart;
        bool closed = false;
        for (; scan < text.size(); ++scan) {
            if (text[scan] != ',' && text[scan] != ']')
                continue;
            // The text between two marks is one number. An empty piece reads as 0 and is dropped,
            // so "[]" gives the key an empty list.
            KeepRecordNumber(text.substr(numberStart, scan - numberStart), &numbers);
            numberStart = scan + 1;
            if (text[scan] == ']') {
                closed = true;
                break;
            }
        }
        (*map)[key] = std::move(numbers);
        if (!closed)
            return;
        // Stands on the "]" just read, so the search for the next entry starts behind this list's
        // numbers.
        pos = scan;
    }
}

std::string FormatRelationText(const RelationMap& map) {
    // Written straight into text sized for the longest numbers, then cut to what was written:
    // a log of millions of records spends no time in growing appends.
    constexpr size_t kLongestKey = 20;     // a 64-bit key
    constexpr size_t kLongestNumber = 11;  // a 32-bit signed record number
    constexpr std::string_view kAfterKey = " - [";
    size_t numbers = 0;
    for (const auto& entry : map)
        numbers += entry.second.size();
    // An entry needs at most 3 + 20 + 4 + 1 = 28 characters besides its numbers, and a number 11
    // plus a comma. One entry " | 5 - [1,2,7]" gets 28 + 36 = 64 and uses 14. The writes below
    // rely on this bound, as `put` does not check for room.
    std::string text(map.size() * (kEntryStart.size() + kLongestKey + kAfterKey.size() + 1) +
                         numbers * (kLongestNumber + 1),
                     '\0');
    char* at = text.data();
    char* const end = text.data() + text.size();
    auto put = [&](std::string_view part) { at = std::copy(part.begin(), part.end(), at); };
    for (const auto& [key, records] : map) {
        put(kEntryStart);
        at = std::to_chars(at, end, key).ptr;
        put(kAfterKey);
        for (size_t i = 0; i < records.size(); ++i) {
            if (i != 0)
                *at++ = ',';
            at = std::to_chars(at, end, records[i]).ptr;
        }
        *at++ = ']';
    }
    text.resize(static_cast<size_t>(at - text.data()));
    return text;
}

}  // namespace torvane
