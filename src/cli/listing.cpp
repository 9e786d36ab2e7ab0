#include "cli/listing.h"

#include <cstdio>
#include <ctime>

#include "platform/text.h"
#include "platform/time.h"
#include "results/result_display.h"

namespace torvane::cli {

std::optional<std::string> IsoFileTime(uint64_t fileTime) {
    SystemTime time;
    if (fileTime == 0 || !FileTimeToSystemTime(fileTime, &time))
        return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{time.year},
                  unsigned{time.month}, unsigned{time.day}, unsigned{time.hour},
                  unsigned{time.minute}, unsigned{time.second});
    return std::string(text);
}

std::string ListFileTime(uint64_t fileTime) {
    // Zero skips the formatter; an empty text from it also ends up as dashes.
    const std::string text = fileTime == 0 ? "" : FormatFileTime(fileTime);
    return text.empty() ? "----" : text;
}

std::string ScanDateText(int64_t unixSeconds) {
    const auto seconds = static_cast<time_t>(unixSeconds);
    std::tm local = {};
    char text[64];
    if (unixSeconds == 0 || localtime_r(&seconds, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &local) == 0)
        return "an unknown date";
    return text;
}

std::string PrintableText(std::string_view text) {
    const std::string valid =
        IsValidUtf8(text) ? std::string(text) : Utf16ToUtf8(Utf8ToUtf16(text));
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const auto byte = static_cast<unsigned char>(valid[i]);
        // U+0080 to U+009F, the C1 controls, are encoded as 0xC2 0x80..0x9F.
        const bool c1 = byte == 0xC2 && i + 1 < valid.size() &&
                        static_cast<unsigned char>(valid[i + 1]) <= 0x9F;
        // Skips the second byte so that the pair 0xC2 0x9B gives one "?", not two. In valid UTF-8
        // the byte after 0xC2 is at least 0x80, so testing the upper bound is enough.
        if (c1)
            ++i;
        // Tabs and newlines become "?" too, so a name cannot break the tab-separated columns.
        out += byte < 0x20 || byte == 0x7F || c1 ? '?' : valid[i];
    }
    return out;
}

}  // namespace torvane::cli
