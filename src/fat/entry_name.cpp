/*
 * Builds UTF-8 names from raw directory entries. Short names are trimmed, decoded and lowered in
 * one call, while LongNameAssembler fills its buffer from the back, one AddPart per entry, until
 * Utf8 reads the name from start_ onwards.
 */
#include "fat/entry_name.h"

#include <span>
#include <string_view>

#include "fat/oem_code_page.h"
#include "platform/binary.h"
#include "platform/text.h"

namespace torvane {
namespace {

constexpr size_t kLongNamePartUnits = 13;
// Where the 13 UTF-16 units of a long-name part lie in its entry.
constexpr std::array<size_t, kLongNamePartUnits> kLongNameUnitOffsets = {
    0x01, 0x03, 0x05, 0x07, 0x09, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1C, 0x1E};

std::span<const uint8_t> TrimBlanks(std::span<const uint8_t> bytes) {
    size_t length = bytes.size();
    while (length > 0 && bytes[length - 1] == ' ')
        --length;
    return bytes.first(length);
}

void AppendLowered(std::span<const uint8_t> bytes, std::string* out) {
    const size_t start = out->size();
    AppendOemText(bytes, out);
    // Lowering waits until the text is decoded, because the second byte of a double-byte OEM
    // character can fall in A–Z. Text already in `out` is left alone.
    for (size_t i = start; i < out->size(); ++i) {
        char& c = (*out)[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

}  // namespace

std::string ShortEntryName(const FatEntry& entry, bool withExtension) {
    const std::span<const uint8_t> shortName = entry.ShortName();
    if (shortName.size() < kFatShortNameSize)
        return {};
    std::string name;
    std::span<const uint8_t> base = TrimBlanks(shortName.first(8));
    // The marker has replaced the real first character, so it must not be decoded as text.
    if (!base.empty() && base[0] == kFatDeletedMarker) {
        name.push_back('!');
        base = base.subspan(1);
    }
    AppendLowered(base, &name);
    const std::span<const uint8_t> extension = shortName.subspan(8, 3);
    if (withExtension && extension[0] != ' ') {
        name.push_back('.');
        AppendLowered(TrimBlanks(extension), &name);
    }
    return name;
}

bool LongNameAssembler::AddPart(const FatEntry& entry) {
    // After 19 parts start_ is 260 - 247 = 13, so a 20th part is refused.
    if (start_ <= kLongNamePartUnits)
        return false;
    start_ -= kLongNamePartUnits;
    const std::span<const uint8_t> bytes = entry.bytes();
    for (size_t i = 0; i < kLongNamePartUnits; ++i)
        units_[start_ + i] = static_cast<char16_t>(LoadLe16(bytes, kLongNameUnitOffsets[i]));
    return true;
}

std::string LongNameAssembler::Utf8() const {
    size_t end = start_;
    // A name that fills its last part exactly has no terminator, so the end of the buffer stops
    // the loop as well.
    while (end < kCapacityUnits && units_[end] != 0 && units_[end] != 0xFFFF)
        ++end;
    return Utf16ToUtf8(std::u16string_view(units_.data() + start_, end - start_));
}

}  // namespace torvane
