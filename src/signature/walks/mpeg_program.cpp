// MPEG program streams (MPEG-1 system streams, MPEG-2 program streams and the VOB files built on
// them): pack headers (12 bytes in MPEG-1; 14 and their stuffing in MPEG-2) and the packets
// between them, each a start code and a 16-bit length. The file ends with the program end code,
// or where the chain of packs and packets stops. Streams that start with a sequence header have
// no such chain and are left to the length rule.
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

using namespace std::string_view_literals;

namespace {

constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kProgramEnd = 0xB9;
constexpr uint8_t kFirstPacketStream = 0xBB;  // the system header; every stream id above it

// Bytes of the pack header at the start of `head`, or 0 where it is neither kind.
uint64_t PackHeaderBytes(std::span<const uint8_t> head) {
    if (head.size() >= 14 && (head[4] & 0xC0) == 0x40)
        return 14 + (head[13] & 0x07);
    if (head.size() >= 12 && (head[4] & 0xF0) == 0x20)
        return 12;
    return 0;
}

}  // namespace

WalkResult WalkMpegProgram(FileWindow& file) {
    uint64_t at = 0;
    uint64_t end = 0;
    // Each pack or packet moves on by at least its 6 bytes of start code and length.
    while (at < file.Limit()) {
        const auto head = file.At(at, 14);
        if (!HasBytes(head, 0, "\x00\x00\x01"sv) || head.size() < 6)
            break;
        const uint8_t code = head[3];
        if (code == kProgramEnd)
            return at + 4;
        uint64_t bytes = 0;
        if (code == kPackHeader)
            bytes = PackHeaderBytes(head);
        else if (code >= kFirstPacketStream && at > 0)
            bytes = 6 + uint64_t{LoadBe16(head, 4)};
        if (bytes == 0 || !file.Has(at + bytes - 1, 1))
            break;
        at = end = at + bytes;
    }
    return end > 0 ? WalkResult(end) : std::nullopt;
}

}  // namespace torvane::walks
