// The size bounds a user types above the file list: "100", "1.5 MB", "200kb", "2 GB".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace torvane::ui {

// Bytes of a size text: a number, optionally with a fraction, then optionally B, KB, MB, GB or
// TB (binary units, any case, blanks allowed). nullopt for an empty or malformed text, or one
// past 2^64.
std::optional<uint64_t> ParseSizeText(std::string_view text);

struct SizeBounds {
    std::optional<uint64_t> atLeast;
    std::optional<uint64_t> atMost;
    bool Takes(uint64_t size) const {
        return (!atLeast || size >= *atLeast) && (!atMost || size <= *atMost);
    }
    bool Active() const { return atLeast.has_value() || atMost.has_value(); }
};

}  // namespace torvane::ui
