// Fills message texts from the language file with the values a call site supplies.
//
// A language file is outside input: its texts must never reach printf as a format. FormatText
// knows the directives %s (a text), %c (a character), %d (a number), %u and %I64u (a number that
// is not negative) and %% (a percent sign). Each directive takes the next unused argument when
// that argument is of its kind; any other case stays in the result as written: a directive whose
// argument is missing or of another kind, %n, a lone %, flags, widths and every other directive.
// Arguments no directive takes are dropped. The result is always text; nothing is read beyond
// the arguments given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace torvane::ui {

using FormatArg = std::variant<std::string, int64_t, uint64_t, char>;

std::string FormatText(std::string_view format, std::span<const FormatArg> args);
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace torvane::ui
