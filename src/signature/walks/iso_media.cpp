// ISO base media files (MP4, MOV, 3GP, M4A): the top-level boxes, each a 32-bit size (1: a
// 64-bit size follows the type) and a known top-level type. The file ends after the last box
// whose size and type are valid; it must hold a movie box. A second file-type box is the start
// of the next file.
#include <array>
#include <string_view>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

namespace {

constexpr std::array<std::string_view, 18> kTopLevelTypes = {
    "ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "meta", "pdin",
    "moof", "mfra", "sidx", "styp", "ssix", "prft", "emsg", "pnot", "junk"};

bool IsTopLevelType(std::span<const uint8_t> type) {
    for (const std::string_view known : kTopLevelTypes) {
        if (HasBytes(type, 0, known))
            return true;
    }
    return false;
}

}  // namespace

WalkResult WalkIsoMedia(FileWindow& file) {
    uint64_t at = 0;
    bool movie = false;
    // Each box moves on by at least its 8-byte header.
    while (at < file.Limit()) {
        const auto head = file.At(at, 16);
        if (head.size() < 8 || !IsTopLevelType(head.subspan(4, 4)))
            break;
        if (at > 0 && HasBytes(head, 4, "ftyp"))
            break;
        uint64_t size = LoadBe32(head, 0);
        if (size == 1) {
            if (head.size() < 16)
                break;
            size = LoadBe64(head, 8);
            if (size < 16)
                break;
        } else if (size < 8) {
            break;  // 0 (to the end of the file) says nothing about where that is
        }
        if (size > file.Limit() - at || !file.Has(at + size - 1, 1))
            break;
        movie = movie || HasBytes(head, 4, "moov");
        at += size;
    }
    return movie ? WalkResult(at) : std::nullopt;
}

}  // namespace torvane::walks
