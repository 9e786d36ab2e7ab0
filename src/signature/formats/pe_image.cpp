// Windows executables (exe, dll, sys): recognised so that they end other files, never carved.
#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

// Follows the header offset stored in the MZ header to the PE signature, then picks one of three
// type codes from the characteristics flags.
constexpr uint32_t kMaxHeaderOffset = 488;
constexpr uint16_t kExecutable = 0x0002;
constexpr uint16_t kSystem = 0x1000;
constexpr uint16_t kLibrary = 0x2000;

int DetectPeImage(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 512 || !HasBytes(sector, 0, "MZ"sv))
        return kUnknownType;
    const uint32_t header = LoadLe32(sector, 60);
    if (header > kMaxHeaderOffset || !HasBytes(sector, header, "PE\x00\x00"sv))
        return kUnknownType;
    const uint16_t characteristics = LoadLe16(sector, header + 22);
    if ((characteristics & kExecutable) == 0)
        return kUnknownType;
    if (characteristics & kSystem)
        return 43;
    return characteristics & kLibrary ? 42 : 41;
}

}  // namespace

const Detector kPeImage{DetectPeImage, "M"};

}  // namespace torvane::formats
