// Plain text in free space: runs of UTF-8 or ASCII text (printable characters, line breaks,
// tabs), asked for only after every row of the signature table passed a sector by. A run ends
// with the first sector that is not text, is all zeros or starts another file; it is named by
// what it looks like (html, xml, json, csv, otherwise txt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace torvane {

class CarveContext;

// Type codes of carved text, after those of the table (which end with kUnknownType, 49).
inline constexpr int kTextType = 50;
inline constexpr int kCsvType = 51;
inline constexpr int kJsonType = 52;
inline constexpr int kXmlType = 53;
inline constexpr int kHtmlType = 54;

// The extension carved text of `typeCode` is named with, or empty for other codes.
std::string_view TextExtension(int typeCode);
// True for the extensions carved text is named with (lower case, as carving names them).
bool IsTextExtension(std::string_view extension);

// Bytes from the start of `sector` that are text: up to its first zero byte, or up to where
// bytes outside text gather (a few within a short stretch, or more than a small share).
size_t TextPrefix(std::span<const uint8_t> sector);

struct TextRun {
    int typeCode = kTextType;
    uint64_t length = 0;
};

// The text run starting at the context's start LBA, whose first sector is `sector`; nothing
// when that sector does not start one or the run is too small to tell from noise: fewer than
// 64 bytes without a line break, or ending inside its first sector with other bytes than zeros
// after it.
std::optional<TextRun> MeasureTextRun(CarveContext& context, std::span<const uint8_t> sector);

}  // namespace torvane
