// The usual names of partition types: MBR type bytes and GPT type GUIDs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torvane {

// A GPT GUID as stored: 16 bytes, the first three fields little-endian.
using Guid = std::array<uint8_t, 16>;

// "0FC63DAF-8483-4772-8E79-3D69D8477DE4" for the bytes of a stored GUID.
std::string GuidText(const Guid& guid);
// The 16 bytes at `offset` of `bytes` (all zero when they do not fit).
Guid LoadGuid(std::span<const uint8_t> bytes, size_t offset);
bool IsZeroGuid(const Guid& guid);

// "W95 FAT32 (LBA)" for 0x0C; "unknown" for bytes without a usual name.
std::string_view MbrTypeName(uint8_t type);
// "Linux filesystem" for the GUID text of that type; "unknown" otherwise. Upper or lower case.
std::string_view GptTypeName(std::string_view guidText);

// MBR types of extended-partition containers, which hold further partitions and no volume.
bool IsExtendedMbrType(uint8_t type);
// The type of a protective (or hybrid) MBR entry standing for a GPT.
inline constexpr uint8_t kGptProtectiveType = 0xEE;

}  // namespace torvane
