#include "ui/text/text_format.h"

#include <charconv>
#include <optional>

namespace torvane::ui {
namespace {

enum class Directive { kText, kCharacter, kSigned, kUnsigned };

struct DirectiveMatch {
    Directive kind;
    size_t length;  // characters of the directive, "%" included
};

// The directive at the start of `text` (which begins with "%"), or nothing for "%%", a lone "%"
// and every directive this formatter does not fill.
std::optional<DirectiveMatch> MatchDirective(std::string_view text) {
    const std::string_view rest = text.substr(1);
    if (rest.starts_with("I64u"))
        return DirectiveMatch{Directive::kUnsigned, 5};
    if (rest.empty())
        return std::nullopt;
    switch (rest.front()) {
        case 's': return DirectiveMatch{Directive::kText, 2};
        case 'c': return DirectiveMatch{Directive::kCharacter, 2};
        case 'd': return DirectiveMatch{Directive::kSigned, 2};
        case 'u': return DirectiveMatch{Directive::kUnsigned, 2};
        default: return std::nullopt;
    }
}

template <typename Number>
void AppendNumber(Number value, std::string* out) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    out->append(digits, result.ptr);
}

// Appends `arg` as `kind` wants it; false (and nothing appended) when it is of another kind.
bool AppendArgument(Directive kind, const FormatArg& arg, std::string* out) {
    if (kind == Directive::kText) {
        if (const auto* text = std::get_if<std::string>(&arg)) {
            out->append(*text);
            return true;
        }
        return false;
    }
    if (kind == Directive::kCharacter) {
        if (const auto* c = std::get_if<char>(&arg)) {
            out->push_back(*c);
            return true;
        }
        return false;
    }
    if (const auto* u = std::get_if<uint64_t>(&arg)) {
        AppendNumber(*u, out);
        return true;
    }
    if (const auto* i = std::get_if<int64_t>(&arg)) {
        if (kind == Directive::kUnsigned && *i < 0)
            return false;
        AppendNumber(*i, out);
        return true;
    }
    return false;
}

}  // namespace

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
    return FormatText(format, std::span<const FormatArg>(args.begin(), args.size()));
}

std::string FormatText(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size());
    size_t next = 0;  // the first argument no directive has taken
    while (!format.empty()) {
        const size_t percent = format.find('%');
        out.append(format.substr(0, percent));
        if (percent == std::string_view::npos)
            break;
        format.remove_prefix(percent);
        if (format.starts_with("%%")) {
            out.push_back('%');
            format.remove_prefix(2);
            continue;
        }
        const std::optional<DirectiveMatch> directive = MatchDirective(format);
        if (directive && next < args.size() && AppendArgument(directive->kind, args[next], &out)) {
            ++next;
            format.remove_prefix(directive->length);
            continue;
        }
        // Not filled: the "%" stays, and what follows it is ordinary text.
        out.push_back('%');
        format.remove_prefix(1);
    }
    return out;
}

}  // namespace torvane::ui
