// The record signatures and fixed sizes of the ZIP format, shared by the ZIP detector, the Office
// Open XML detector and the walk that finds a ZIP archive's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvane::zip {

inline constexpr std::string_view kLocalHeader{"PK\x03\x04", 4};
inline constexpr std::string_view kDataDescriptor{"PK\x07\x08", 4};
inline constexpr std::string_view kCentralHeader{"PK\x01\x02", 4};
inline constexpr std::string_view kDigitalSignature{"PK\x05\x05", 4};
inline constexpr std::string_view kZip64EndRecord{"PK\x06\x06", 4};
inline constexpr std::string_view kZip64EndLocator{"PK\x06\x07", 4};
inline constexpr std::string_view kEndOfDirectory{"PK\x05\x06", 4};

// Bytes before the name in a local header and in a central-directory header.
inline constexpr size_t kLocalNameOffset = 30;
inline constexpr size_t kCentralNameOffset = 46;
// The end-of-central-directory record without its comment.
inline constexpr uint64_t kEndRecordBytes = 22;

}  // namespace torvane::zip
