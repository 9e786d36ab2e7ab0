#include "ui/text/size_text.h"

#include <charconv>

#include "ui/text/text_format.h"

namespace torvane::ui {
namespace {

// "%d" of the original took the low 32 bits of the value as a signed int.
int64_t Low32Signed(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// `bytes` / `unit` with two decimals and "." as the decimal point.
std::string TwoDecimals(int64_t bytes, int64_t unit) {
    char digits[64];
    const double value = static_cast<double>(bytes) / static_cast<double>(unit);
    const auto result =
        std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 2);
    return std::string(digits, result.ptr);
}

}  // namespace

std::string FormatSize(int64_t bytes) {
    constexpr int64_t kKilo = 1024;
    constexpr int64_t kMega = kKilo * 1024;
    constexpr int64_t kGiga = kMega * 1024;
    constexpr int64_t kTera = kGiga * 1024;
    if (bytes >= kTera)
        return TwoDecimals(bytes, kTera) + " TB";
    if (bytes >= kGiga)
        return TwoDecimals(bytes, kGiga) + " GB";
    if (bytes >= kMega)
        return TwoDecimals(bytes, kMega) + " MB";
    if (bytes >= kKilo)
        return TwoDecimals(bytes, kKilo) + " KB";
    return FormatText("%d Bytes", {Low32Signed(bytes)});
}

std::string FormatDuration(int64_t seconds) {
    if (seconds >= 3600)
        return FormatText("%d Hour %d Min",
                          {Low32Signed(seconds / 3600), Low32Signed(seconds % 3600 / 60)});
    if (seconds >= 60)
        return FormatText("%d Min %d Sec", {Low32Signed(seconds / 60), Low32Signed(seconds % 60)});
    return FormatText("%d Sec", {Low32Signed(seconds)});
}

}  // namespace torvane::ui
