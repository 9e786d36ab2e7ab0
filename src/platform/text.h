// UTF-8 / UTF-16 conversion and small text helpers.
//
// Names read from disks are UTF-16 (NTFS, FAT long names) or bytes of a code page (FAT short
// names); inside the program every name is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvane {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Invalid sequences (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF,
// cut-off sequences) become U+FFFD, one per offending byte run.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Appends one code point as UTF-8; invalid values are written as U+FFFD.
void AppendUtf8(char32_t codePoint, std::string* out);

bool IsValidUtf8(std::string_view text);
// The longest prefix of at most `maxBytes` bytes that does not split a UTF-8 sequence.
std::string_view TruncateUtf8(std::string_view text, size_t maxBytes);

// ASCII-only lower and upper case; other bytes are left alone.
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

}  // namespace torvane
