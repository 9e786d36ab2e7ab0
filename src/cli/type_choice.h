// The type-search filter of a command line: --types picks whole categories, --filter gives the
// pattern text itself.
#pragma once

#include <string>
#include <string_view>

namespace torvane::cli {

// The categories --types accepts, for messages.
inline constexpr std::string_view kTypeNames =
    "photo, audio, video, document, archive, other (or others)";

// Filter text for a comma-separated list of category names; false with `error` naming the
// accepted names when a name is unknown or the list is empty.
bool FilterForTypes(std::string_view types, std::string* filter, std::string* error);

// Checks a filter given directly ("*.jpg|*.png"): every "|"-separated piece is "*." followed by
// letters, digits, "_" or "-". The result is lower case, as the type search compares it.
bool FilterFromPatterns(std::string_view patterns, std::string* filter, std::string* error);

// Every category plus the other files: what a command searches without --types or --filter.
std::string DefaultFilter();

}  // namespace torvane::cli
