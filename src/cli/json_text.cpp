#include "cli/json_text.h"

#include <cstdio>

#include "platform/text.h"

namespace torvane::cli {

std::string JsonString(std::string_view text) {
    // The round trip through UTF-16 turns every invalid sequence into U+FFFD.
    const std::string valid =
        IsValidUtf8(text) ? std::string(text) : Utf16ToUtf8(Utf8ToUtf16(text));
    std::string out = "\"";
    out.reserve(valid.size() + 2);
    for (const char c : valid) {
        // Where char is signed, 0xC3 would be -61, count as below 0x20 and be escaped. As
        // unsigned, bytes of 0x80 and up are copied unchanged, which keeps multi-byte characters
        // whole.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

void JsonObject::Key(std::string_view key) {
    // Length 1 means only the brace is there, so the first key gets no comma.
    if (text_.size() > 1)
        text_ += ',';
    text_ += JsonString(key);
    text_ += ':';
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
    Key(key);
    text_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, uint64_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::AddNullable(std::string_view key, const std::optional<std::string>& value) {
    Key(key);
    text_ += value ? JsonString(*value) : "null";
    return *this;
}

JsonObject& JsonObject::AddNullableNumber(std::string_view key, std::optional<uint64_t> value) {
    Key(key);
    text_ += value ? std::to_string(*value) : "null";
    return *this;
}

JsonObject& JsonObject::AddNullableBool(std::string_view key, std::optional<bool> value) {
    Key(key);
    text_ += value ? (*value ? "true" : "false") : "null";
    return *this;
}

}  // namespace torvane::cli
