// PNG: the chunks after the signature, IHDR first, up to IEND and its CRC.
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

using namespace std::string_view_literals;

namespace {

constexpr uint64_t kSignatureBytes = 8;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

WalkResult WalkPng(FileWindow& file) {
    if (!HasBytes(file.At(0, kSignatureBytes), 0, "\x89PNG\r\n\x1A\n"sv))
        return std::nullopt;
    uint64_t at = kSignatureBytes;
    bool first = true;
    // Each chunk moves on by at least its 12 bytes of length, type and CRC.
    while (at < file.Limit()) {
        const auto head = file.At(at, 8);
        if (head.size() < 8)
            return std::nullopt;
        const uint32_t length = LoadBe32(head, 0);
        if (length > kMaxChunkLength || !IsLetter(head[4]) || !IsLetter(head[5]) ||
            !IsLetter(head[6]) || !IsLetter(head[7]))
            return std::nullopt;
        if (first && !HasBytes(head, 4, "IHDR"sv))
            return std::nullopt;
        first = false;
        const uint64_t end = at + 12 + length;
        if (HasBytes(head, 4, "IEND"sv))
            return file.Has(end - 4, 4) ? WalkResult(end) : std::nullopt;
        at = end;
    }
    return std::nullopt;
}

}  // namespace torvane::walks
