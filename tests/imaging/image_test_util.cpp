/*
 * Reads files back for the imaging tests and compares a byte range of one file with the whole of
 * another without loading either fully. The comparison checks the length first, then steps through
 * both files in pieces of at most 1 MiB, and gives the reason for a mismatch through a string.
 */
#include "imaging/image_test_util.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace torvane::testing {

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool FileRegionEquals(const std::filesystem::path& a, uint64_t offsetA,
                      const std::filesystem::path& b, uint64_t length, std::string* where) {
    std::error_code ec;
    const uint64_t sizeB = std::filesystem::file_size(b, ec);
    // A missing `b` lands here too; `file_size` then returns the largest unsigned value, which the
    // message prints.
    if (ec || sizeB != length) {
        *where =
            b.string() + " has " + std::to_string(sizeB) + " bytes, not " + std::to_string(length);
        return false;
    }
    std::ifstream inA(a, std::ios::binary);
    std::ifstream inB(b, std::ios::binary);
    inA.seekg(static_cast<std::streamoff>(offsetA));
    std::vector<char> bufA(1 << 20);
    std::vector<char> bufB(1 << 20);
    for (uint64_t done = 0; done < length;) {
        const auto n = static_cast<std::streamsize>(std::min<uint64_t>(bufA.size(), length - done));
        inA.read(bufA.data(), n);
        inB.read(bufB.data(), n);
        if (inA.gcount() != n || inB.gcount() != n) {
            *where = "short read at byte " + std::to_string(done);
            return false;
        }
        const auto endA = bufA.begin() + n;
        const auto [differsA, differsB] = std::mismatch(bufA.begin(), endA, bufB.begin());
        // `mismatch` returns the end iterator when the whole piece is equal.
        if (differsA != endA) {
            *where = "first difference at byte " +
                     std::to_string(done + static_cast<uint64_t>(differsA - bufA.begin()));
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace torvane::testing
