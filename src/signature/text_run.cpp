#include "signature/text_run.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/file_window.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane {

namespace {

constexpr uint64_t kTextCap = 64 * kMiB;
constexpr uint64_t kMinBytesWithoutLineBreak = 64;
// Bytes outside text that end a run: this many within kBadStretch bytes, or more than one in
// kBadShare bytes of the sector.
constexpr size_t kBadGathered = 4;
constexpr size_t kBadStretch = 32;
constexpr size_t kBadShare = 64;
// A run of fewer distinct bytes is filler, not text.
constexpr size_t kMinDistinctBytes = 4;
constexpr size_t kCsvLines = 4;
constexpr size_t kStartBytes = 8;
constexpr size_t kQuickBytes = 16;

bool IsTextByte(uint8_t c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Length of the UTF-8 sequence at `at` (1 to 4), 0 when it is not valid UTF-8. A sequence cut
// by the end of the data counts as valid: it goes on in the next sector.
size_t Utf8Length(std::span<const uint8_t> data, size_t at) {
    const uint8_t lead = data[at];
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= data.size())
            return data.size() - at;
        const uint8_t c = data[at + i];
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

bool StartsWithNoCase(std::span<const uint8_t> text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// The text without a byte-order mark and leading white space.
std::span<const uint8_t> Content(std::span<const uint8_t> text) {
    if (HasBytes(text, 0, "\xEF\xBB\xBF"))
        text = text.subspan(3);
    while (!text.empty() && std::isspace(text.front()))
        text = text.subspan(1);
    return text;
}

// A sector that starts a file of its own even while a text run goes on.
bool StartsMarkup(std::span<const uint8_t> sector) {
    const auto text = Content(sector);
    return StartsWithNoCase(text, "<?xml") || StartsWithNoCase(text, "<!doctype") ||
           StartsWithNoCase(text, "<html");
}

// The same count (at least one) of one separator on each of the first complete lines.
bool LooksLikeCsv(std::span<const uint8_t> text) {
    for (const char separator : {',', ';', '\t', '|'}) {
        size_t lines = 0;
        size_t expected = 0;
        size_t count = 0;
        bool same = true;
        for (size_t i = 0; i < text.size() && lines < kCsvLines && same; ++i) {
            if (text[i] == separator) {
                ++count;
            } else if (text[i] == '\n') {
                same = count > 0 && (lines == 0 || count == expected);
                expected = count;
                count = 0;
                ++lines;
            }
        }
        if (same && lines >= 2)
            return true;
    }
    return false;
}

int Classify(std::span<const uint8_t> first, uint8_t lastNonSpace) {
    const auto text = Content(first);
    if (StartsWithNoCase(text, "<!doctype html") || StartsWithNoCase(text, "<html"))
        return kHtmlType;
    if (StartsWithNoCase(text, "<?xml"))
        return kXmlType;
    if (!text.empty() &&
        ((text[0] == '{' && lastNonSpace == '}') || (text[0] == '[' && lastNonSpace == ']')))
        return kJsonType;
    return LooksLikeCsv(text) ? kCsvType : kTextType;
}

size_t DistinctBytes(std::span<const uint8_t> text) {
    std::array<bool, 256> seen{};
    size_t distinct = 0;
    for (const uint8_t c : text) {
        distinct += seen[c] ? 0 : 1;
        seen[c] = true;
        if (distinct >= kMinDistinctBytes)
            break;
    }
    return distinct;
}

bool HasLineBreak(std::span<const uint8_t> text) {
    return std::any_of(text.begin(), text.end(), [](uint8_t c) { return c == '\n' || c == '\r'; });
}

uint8_t LastNonSpace(std::span<const uint8_t> text, uint8_t before) {
    for (size_t i = text.size(); i-- > 0;) {
        if (!std::isspace(text[i]))
            return text[i];
    }
    return before;
}

bool RestIsZero(std::span<const uint8_t> sector, size_t from) {
    return std::all_of(sector.begin() + static_cast<ptrdiff_t>(from), sector.end(),
                       [](uint8_t c) { return c == 0; });
}

}  // namespace

std::string_view TextExtension(int typeCode) {
    switch (typeCode) {
        case kTextType: return "txt";
        case kCsvType: return "csv";
        case kJsonType: return "json";
        case kXmlType: return "xml";
        case kHtmlType: return "html";
        default: return {};
    }
}

bool IsTextExtension(std::string_view extension) {
    for (int code = kTextType; code <= kHtmlType; ++code) {
        if (TextExtension(code) == extension)
            return true;
    }
    return false;
}

size_t TextPrefix(std::span<const uint8_t> sector) {
    std::array<size_t, kBadGathered> recent{};  // positions of the last bad bytes, a ring
    size_t bad = 0;
    size_t i = 0;
    while (i < sector.size()) {
        const uint8_t c = sector[i];
        if (c == 0)
            return i;
        if (IsTextByte(c)) {
            ++i;
            continue;
        }
        const size_t length = c >= 0x80 ? Utf8Length(sector, i) : 0;
        if (length > 0) {
            i += length;
            continue;
        }
        recent[bad % kBadGathered] = i;
        ++bad;
        if (bad >= kBadGathered) {
            const size_t oldest = recent[bad % kBadGathered];
            if (i - oldest < kBadStretch || bad * kBadShare > sector.size())
                return oldest;
        }
        ++i;
    }
    return sector.size();
}

namespace {

// Bytes that stand in no text: control characters other than tab, line feed, form feed and
// carriage return, DEL, and bytes that begin no UTF-8 sequence.
constexpr std::array<uint8_t, 256> kNeverText = [] {
    std::array<uint8_t, 256> never{};
    for (int c = 1; c < 0x20; ++c)
        never[static_cast<size_t>(c)] = c != '\t' && c != '\n' && c != '\f' && c != '\r';
    never[0x7F] = never[0xC0] = never[0xC1] = 1;
    for (int c = 0xF5; c <= 0xFF; ++c)
        never[static_cast<size_t>(c)] = 1;
    return never;
}();

// True when the first bytes of `sector` (up to kStartBytes, or up to a zero byte after at least
// one) are all text. The miss path of a sweep comes here for every sector no row recognised:
// zeros and binary data fail on their first bytes, most of them without a branch per byte.
bool StartsAsText(std::span<const uint8_t> sector) {
    if (sector.empty() || sector[0] == 0)
        return false;
    uint8_t never = 0;
    for (size_t i = 0; i < std::min(sector.size(), kQuickBytes); ++i)
        never |= kNeverText[sector[i]];
    if (never != 0)
        return false;
    const size_t end = std::min(sector.size(), kStartBytes);
    for (size_t i = 0; i < end;) {
        const uint8_t c = sector[i];
        if (c == 0)
            return i > 0;
        if (IsTextByte(c)) {
            ++i;
            continue;
        }
        const size_t length = c >= 0x80 ? Utf8Length(sector, i) : 0;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace

std::optional<TextRun> MeasureTextRun(CarveContext& context, std::span<const uint8_t> sector) {
    if (!StartsAsText(sector))
        return std::nullopt;
    const size_t firstText = TextPrefix(sector);
    if (firstText == 0 || DistinctBytes(sector.first(firstText)) < kMinDistinctBytes)
        return std::nullopt;

    const uint64_t sectorSize = context.SectorBytes();
    uint64_t length = firstText;
    bool lineBreak = HasLineBreak(sector.first(firstText));
    uint8_t last = LastNonSpace(sector.first(firstText), 0);
    bool cleanEnd = RestIsZero(sector, firstText);
    if (firstText == sector.size()) {
        FileWindow file(context, kTextCap);
        // One turn per sector, up to the cap or the source's end.
        for (uint64_t offset = sectorSize; offset + sectorSize <= file.Limit();
             offset += sectorSize) {
            const auto bytes = file.From(offset, static_cast<size_t>(sectorSize));
            if (bytes.size() < sectorSize)
                break;
            const auto own = bytes.first(static_cast<size_t>(sectorSize));
            context.currentLba = context.startLba + offset / sectorSize;
            if (StartsMarkup(own) || IsBoundarySector(context, own))
                break;
            const size_t text = TextPrefix(own);
            length += text;
            lineBreak = lineBreak || HasLineBreak(own.first(text));
            last = LastNonSpace(own.first(text), last);
            cleanEnd = RestIsZero(own, text);
            if (text < own.size())
                break;
        }
        context.currentLba = context.startLba;
        if (context.lastCallbackResult != 0)
            return std::nullopt;
    }
    // Strings in binaries are runs too, ended by a zero byte and followed by more data: a run
    // within one sector counts only when zeros fill the rest of it, as after a file's end.
    if ((length < kMinBytesWithoutLineBreak && !lineBreak) || (length < sectorSize && !cleanEnd))
        return std::nullopt;
    return TextRun{Classify(sector.first(firstText), last), length};
}

}  // namespace torvane
