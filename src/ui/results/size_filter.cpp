#include "ui/results/size_filter.h"

#include <array>
#include <cctype>
#include <cmath>

namespace torvane::ui {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool SameLetters(std::string_view text, std::string_view unit) {
    if (text.size() != unit.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != unit[i])
            return false;
    }
    return true;
}

}  // namespace

std::optional<uint64_t> ParseSizeText(std::string_view text) {
    text = Trim(text);
    size_t at = 0;
    uint64_t whole = 0;
    bool digits = false;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        const auto digit = static_cast<uint64_t>(text[at] - '0');
        if (whole > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        whole = whole * 10 + digit;
        digits = true;
        ++at;
    }
    double fraction = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        double scale = 0.1;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            fraction += scale * (text[at] - '0');
            scale /= 10;
            digits = true;
            ++at;
        }
    }
    if (!digits)
        return std::nullopt;
    const std::string_view unit = Trim(text.substr(at));
    static constexpr std::array<std::string_view, 5> kUnits = {"b", "kb", "mb", "gb", "tb"};
    int shift = -1;
    if (unit.empty())
        shift = 0;
    for (size_t u = 0; u < kUnits.size() && shift < 0; ++u) {
        if (SameLetters(unit, kUnits[u]) || (u > 0 && SameLetters(unit, kUnits[u].substr(0, 1))))
            shift = static_cast<int>(u) * 10;
    }
    if (shift < 0)
        return std::nullopt;
    if (fraction == 0)
        return whole <= (UINT64_MAX >> shift) ? std::optional<uint64_t>(whole << shift)
                                              : std::nullopt;
    const double bytes = (static_cast<double>(whole) + fraction) * std::ldexp(1.0, shift);
    if (!(bytes < 18446744073709551616.0))
        return std::nullopt;
    return static_cast<uint64_t>(bytes);
}

}  // namespace torvane::ui
