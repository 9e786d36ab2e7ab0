#include "cli/size_text.h"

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

}  // namespace torvane::cli
