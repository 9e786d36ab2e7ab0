#include "signature/walked_formats.h"

#include "signature/byte_match.h"
#include "signature/signature.h"

namespace torvane {

using namespace std::string_view_literals;

int DetectWalkedFormat(std::span<const uint8_t> sector) {
    if (sector.size() < 16)
        return kUnknownType;
    switch (sector[0]) {
        case 'O':  // the first page of a logical stream: version 0, "beginning of stream"
            return HasBytes(sector, 0, "OggS\x00"sv) && (sector[5] & 0x02) != 0 ? kOggType
                                                                                : kUnknownType;
        case 'f':  // the stream information block comes first
            return HasBytes(sector, 0, "fLaC"sv) && (sector[4] & 0x7F) == 0 ? kFlacType
                                                                            : kUnknownType;
        case 'R':
            return HasBytes(sector, 0, "RIFF"sv) && HasBytes(sector, 8, "WEBPVP8"sv) ? kWebpType
                                                                                     : kUnknownType;
        default: return kUnknownType;
    }
}

std::string_view WalkedFormatExtension(int typeCode) {
    switch (typeCode) {
        case kOggType: return "ogg";
        case kFlacType: return "flac";
        case kWebpType: return "webp";
        default: return {};
    }
}

}  // namespace torvane
