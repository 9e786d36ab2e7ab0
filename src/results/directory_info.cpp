/*
 * Converts between the fixed-size entries of the folder-name file and DirectoryInfo values, with
 * both directions using the same little-endian layout.
 */
#include "results/directory_info.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/binary.h"
#include "platform/text.h"

namespace torvane {

void ParseDirectoryInfo(std::span<const uint8_t> bytes, std::vector<DirectoryInfo>* out) {
    for (size_t offset = 0; Fits(bytes, offset, kDirectoryInfoSize); offset += kDirectoryInfoSize) {
        const std::span<const uint8_t> entry = bytes.subspan(offset, kDirectoryInfoSize);
        DirectoryInfo info;
        info.folderId = LoadLe32(entry, 0);
        info.recordNumber = LoadLe32(entry, 4);
        const auto* name = reinterpret_cast<const char*>(entry.data() + 8);
        // The last byte of the name field is never read as text, so a field without a terminator
        // yields 259 bytes.
        info.name.assign(name, ::strnlen(name, kDirectoryInfoNameSize - 1));
        out->push_back(std::move(info));
    }
}

void EncodeDirectoryInfo(const DirectoryInfo& entry, std::span<uint8_t, kDirectoryInfoSize> out) {
    // Clearing first supplies both the name's terminator and its padding.
    std::fill(out.begin(), out.end(), uint8_t{0});
    StoreLe32(out, 0, entry.folderId);
    StoreLe32(out, 4, entry.recordNumber);
    // The name ends at its first zero byte, where ParseDirectoryInfo would stop reading too.
    const std::string_view name = TruncateUtf8(
        std::string_view(entry.name).substr(0, std::string_view(entry.name).find('\0')),
        kDirectoryInfoNameSize - 1);
    std::copy(name.begin(), name.end(), out.begin() + 8);
}

}  // namespace torvane
