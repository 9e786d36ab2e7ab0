// JSON Lines output: one object per line, every string valid JSON whatever bytes a disk gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvane::cli {

// `text` as a quoted JSON string: quotes, backslashes and control characters escaped, invalid
// UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view text);

// Builds one JSON object, key by key, in the order the keys are added.
class JsonObject {
  public:
    JsonObject& Add(std::string_view key, std::string_view value);
    JsonObject& Add(std::string_view key, const char* value) {
        return Add(key, std::string_view(value));
    }
    JsonObject& Add(std::string_view key, uint64_t value);
    JsonObject& Add(std::string_view key, bool value);
    // null when the value is empty.
    JsonObject& AddNullable(std::string_view key, const std::optional<std::string>& value);
    JsonObject& AddNullableNumber(std::string_view key, std::optional<uint64_t> value);
    JsonObject& AddNullableBool(std::string_view key, std::optional<bool> value);
    // The object text, without a line end.
    std::string Text() const { return text_ + "}"; }

  private:
    void Key(std::string_view key);
    std::string text_ = "{";
};

}  // namespace torvane::cli
