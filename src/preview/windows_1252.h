// The Western European code page of older office files: RTF's \'hh escapes and PowerPoint's
// byte-per-character text both use it.
#pragma once

#include <cstdint>

namespace torvane::preview {

// The character of byte `code` in code page 1252; Latin-1 outside 0x80..0x9F, and the byte's own
// code for the five holes there.
char16_t Windows1252ToUnicode(uint8_t code);

}  // namespace torvane::preview
