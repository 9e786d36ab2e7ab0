// The OEM code page of FAT short names.
//
// Short names store one byte per character; bytes below 0x80 are ASCII, the others are
// characters of the code page the volume was written under. Volumes from the field overwhelmingly
// use code page 437, the default of DOS and of every FAT driver that does not say otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace torvane {

// The character of code page 437 that `byte` stands for (ASCII below 0x80).
char32_t Cp437ToUnicode(uint8_t byte);

// Appends short-name bytes decoded from code page 437 as UTF-8.
void AppendOemText(std::span<const uint8_t> bytes, std::string* out);

}  // namespace torvane
