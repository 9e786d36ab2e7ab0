// SQLite databases: the 16-byte header string.
#include "signature/byte_match.h"
#include "signature/formats/formats.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {
int DetectSqlite(CarveContext& /*context*/, Bytes sector) {
    return HasBytes(sector, 0, "SQLite format 3\x00"sv) ? 39 : kUnknownType;
}
}  // namespace

const Detector kSqlite{DetectSqlite, "S"};

}  // namespace torvane::formats
