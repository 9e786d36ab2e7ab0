#include "cli/size_text.h"

#include "disk/sysfs.h"

#include <cstdint>
#include <cstdio>

namespace torvane::cli {

std::string SizeText(uint64_t bytes) {
    struct Unit {
        int shift;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{40, "TiB"}, {30, "GiB"}, {20, "MiB"}, {10, "KiB"}};
    char text[48];
    for (const Unit& unit : kUnits) {
        const uint64_t one = uint64_t{1} << unit.shift;
        if (bytes >= one) {
            std::snprintf(text, sizeof text, "%.2f %s",
                          static_cast<double>(bytes) / static_cast<double>(one), unit.name);
            return text;
        }
    }
    std::snprintf(text, sizeof text, "%llu Bytes", static_cast<unsigned long long>(bytes));
    return text;
}

bool ParseSizeText(std::string_view text, uint64_t* bytes) {
    size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    uint64_t whole = 0;
    if (!ParseDecimal(text.substr(0, at), &whole))
        return false;
    // Up to six decimals of a unit: enough for any size a person writes.
    uint64_t fraction = 0;
    uint64_t scale = 1;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (scale < 1'000'000) {
                fraction = fraction * 10 + static_cast<uint64_t>(text[at] - '0');
                scale *= 10;
            }
            ++at;
        }
        if (at == first)
            return false;
    }
    int shift = 0;
    if (at < text.size()) {
        switch (text[at]) {
            case 'k':
            case 'K': shift = 10; break;
            case 'm':
            case 'M': shift = 20; break;
            case 'g':
            case 'G': shift = 30; break;
            case 't':
            case 'T': shift = 40; break;
            default: break;
        }
        if (shift != 0)
            ++at;
    }
    const std::string_view rest = text.substr(at);
    if (!(rest.empty() || rest == "B" || rest == "b" || (shift != 0 && rest == "iB")))
        return false;
    if (shift == 0 && scale != 1)
        return false;  // a part of a byte
    if (whole > (UINT64_MAX >> shift))
        return false;
    const uint64_t unit = uint64_t{1} << shift;
    *bytes = (whole << shift) + fraction * unit / scale;
    return true;
}

}  // namespace torvane::cli
