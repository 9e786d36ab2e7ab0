// SQLite databases: page size times the page count of the header, where the header says that
// count is valid (its version-valid-for number equals the change counter).
#include "signature/byte_match.h"
#include "signature/file_window.h"
#include "signature/walks/walks.h"

namespace torvane::walks {

using namespace std::string_view_literals;

WalkResult WalkSqlite(FileWindow& file) {
    const auto header = file.At(0, 100);
    if (header.size() < 100 || !HasBytes(header, 0, "SQLite format 3\x00"sv))
        return std::nullopt;
    const uint16_t field = LoadBe16(header, 16);
    const uint64_t pageSize = field == 1 ? 65536 : field;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return std::nullopt;
    const uint32_t pages = LoadBe32(header, 28);
    if (pages == 0 || LoadBe32(header, 92) != LoadBe32(header, 24))
        return std::nullopt;
    const uint64_t length = pageSize * pages;
    return file.Has(length - 1, 1) ? WalkResult(length) : std::nullopt;
}

}  // namespace torvane::walks
