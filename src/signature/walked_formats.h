// Formats without a row of the signature table, carved only where their own structure gives
// the file's end (walks/walks.h): Ogg, FLAC and WebP. They are asked for after every row
// passed a sector by, before plain text, and their starts end other carved files as the rows'
// do. Without an end from the walk nothing is carved: there is no length rule to fall back on.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace torvane {

// Type codes after those of carved text (text_run.h).
inline constexpr int kOggType = 55;
inline constexpr int kFlacType = 56;
inline constexpr int kWebpType = 57;

// The code of the walked format whose start `sector` is, or kUnknownType.
int DetectWalkedFormat(std::span<const uint8_t> sector);

// The extension files of `typeCode` are named with, or empty for other codes.
std::string_view WalkedFormatExtension(int typeCode);

}  // namespace torvane
