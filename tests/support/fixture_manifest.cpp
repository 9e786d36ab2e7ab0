/*
 * Reads the tab-separated list of planted files into records, hashes bytes with SHA-256, and
 * locates fixtures through an environment variable. Parsing stops with an exception at the first
 * malformed line, so a returned list is complete. The hasher takes pieces of whatever length:
 * Update gathers them into 64-byte blocks for Compress, and FinishHex sends its padding through
 * Update as well before printing the state.
 */
#include "support/fixture_manifest.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace torvane::testing {
namespace {

constexpr std::string_view kManifestHeader = "path\tsize\tsha256\tdeleted\treused";

constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the callers here
// use 2 to 25.
constexpr uint32_t RotateRight(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

[[noreturn]] void Malformed(const std::filesystem::path& file, size_t lineNo,
                            const std::string& why) {
    throw std::runtime_error("manifest " + file.string() + " line " + std::to_string(lineNo) +
                             ": " + why);
}

// Empty fields are kept, so an empty line gives one field. The views point into line's text. For
// the last field tab is npos, and substr clips the oversized count.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// True for empty text as well, so the caller tests the length too.
bool IsLowerHex(std::string_view s) {
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool ParseFlag(std::string_view field, bool& out) {
    if (field == "0" || field == "1") {
        out = field == "1";
        return true;
    }
    return false;
}

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

// Reads exactly 64 bytes from block. The sums are meant to wrap modulo 2^32, as uint32_t
// arithmetic does.
void Sha256::Compress(const uint8_t* block) {
    std::array<uint32_t, 64> w{};
    for (size_t i = 0; i < 16; ++i) {
        // Words are built big-endian whatever the host's byte order: bytes 61 62 63 80 become
        // 0x61626380.
        w[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) |
               (uint32_t{block[4 * i + 2]} << 8) | uint32_t{block[4 * i + 3]};
    }
    for (size_t i = 16; i < 64; ++i) {
        const uint32_t s0 =
            RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 =
            RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (size_t i = 0; i < 64; ++i) {
        const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choose = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choose + kRoundConstants[i] + w[i];
        const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        // The variables move down one place, last first, so each takes its neighbour's old value;
        // e has to be set before d is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state, not replacing it, chains this block to the ones before.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

// On return buffered_ is below 64, which FinishHex relies on. With 60 bytes held and 10 arriving,
// 4 complete the block, it is compressed, and the other 6 are held.
void Sha256::Update(std::span<const uint8_t> data) {
    if (finished_) {
        throw std::logic_error("Sha256::Update called after FinishHex");
    }
    totalBytes_ += data.size();
    size_t pos = 0;
    if (buffered_ > 0) {
        const size_t take = std::min(data.size(), buffer_.size() - buffered_);
        std::copy_n(data.begin(), take, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
        buffered_ += take;
        pos = take;
        // All of data was taken and the block is still short. Going on would reset buffered_ to 0
        // and lose the held bytes.
        if (buffered_ < buffer_.size()) {
            return;
        }
        Compress(buffer_.data());
        buffered_ = 0;
    }
    for (; data.size() - pos >= 64; pos += 64) {
        Compress(data.data() + pos);
    }
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end(), buffer_.begin());
    buffered_ = data.size() - pos;
}

std::string Sha256::FinishHex() {
    if (finished_) {
        throw std::logic_error("Sha256::FinishHex called twice");
    }
    // Taken before the padding goes through Update, which adds those bytes to totalBytes_ too.
    const uint64_t bitLength = totalBytes_ * 8;
    // Padding: one 0x80 byte, zeros up to 56 mod 64, then the bit length big-endian.
    std::array<uint8_t, 72> pad{};
    pad[0] = 0x80;
    // The 0x80 byte and the length need 9 places, so with 56 or more bytes held the padding runs
    // into a second block. 3 held: 52 zeros, 64 bytes in all. 60 held: 59 zeros, 128 in all. 56
    // held gives the longest padding, 72 bytes, which just fills pad.
    const size_t zeros = (buffered_ < 56 ? 56 : 120) - buffered_ - 1;
    for (int i = 0; i < 8; ++i) {
        pad[1 + zeros + static_cast<size_t>(i)] = static_cast<uint8_t>(bitLength >> (56 - 8 * i));
    }
    Update(std::span<const uint8_t>(pad.data(), 1 + zeros + 8));
    // Set only now, because Update throws once it is true.
    finished_ = true;

    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (const uint32_t word : state_) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            hex.push_back(kHex[(word >> shift) & 0xf]);
        }
    }
    return hex;
}

std::string Sha256Hex(std::span<const uint8_t> data) {
    Sha256 hasher;
    hasher.Update(data);
    return hasher.FinishHex();
}

std::string Sha256Hex(std::string_view data) {
    return Sha256Hex(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

std::string Sha256OfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + file.string() + " for hashing");
    }
    Sha256 hasher;
    std::vector<char> chunk(1 << 16);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the fail bit, but the bytes that did
        // arrive still have to be hashed.
        const auto got = static_cast<size_t>(in.gcount());
        hasher.Update(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chunk.data()), got));
    }
    // End of file also ends the loop; only the bad bit marks a real read error.
    if (in.bad()) {
        throw std::runtime_error("read error while hashing " + file.string());
    }
    return hasher.FinishHex();
}

std::vector<PlantedFile> ReadManifest(const std::filesystem::path& manifestPath) {
    std::ifstream in(manifestPath, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open manifest " + manifestPath.string());
    }
    std::vector<PlantedFile> entries;
    std::string line;
    size_t lineNo = 0;
    // A blank line is refused for having one field. A file with only the header gives an empty
    // list.
    while (std::getline(in, line)) {
        ++lineNo;
        if (lineNo == 1) {
            if (line != kManifestHeader) {
                Malformed(
                    manifestPath, lineNo,
                    "expected the header \"path<TAB>size<TAB>sha256<TAB>deleted<TAB>reused\"");
            }
            continue;
        }
        const std::vector<std::string_view> fields = SplitTabs(line);
        if (fields.size() != 5) {
            Malformed(manifestPath, lineNo,
                      "expected 5 tab-separated fields, found " + std::to_string(fields.size()));
        }
        PlantedFile entry;
        entry.path = std::string(fields[0]);
        // The length test comes first, so front and back are not called on an empty string; it
        // also refuses the root "/".
        if (entry.path.size() < 2 || entry.path.front() != '/' || entry.path.back() == '/' ||
            entry.path.find("//") != std::string::npos) {
            Malformed(manifestPath, lineNo,
                      "path \"" + entry.path + "\" is not an absolute path such as /dir/name");
        }
        const std::string_view size = fields[1];
        const std::string_view sha = fields[2];
        // A dash in either field marks a folder and must then be in both. size stays 0 and sha256
        // empty.
        if (size == "-" || sha == "-") {
            if (size != sha) {
                Malformed(manifestPath, lineNo, "a folder needs \"-\" for both size and sha256");
            }
            entry.isFolder = true;
        } else {
            const auto [end, ec] =
                std::from_chars(size.data(), size.data() + size.size(), entry.size);
            // from_chars takes no sign or leading space and reports a number too large for 64 bits
            // through ec; the end test refuses leftovers such as the x in 12x.
            if (ec != std::errc() || end != size.data() + size.size() || size.empty()) {
                Malformed(manifestPath, lineNo,
                          "size \"" + std::string(size) + "\" is not a byte count");
            }
            if (sha.size() != 64 || !IsLowerHex(sha)) {
                Malformed(manifestPath, lineNo,
                          "sha256 \"" + std::string(sha) + "\" is not 64 lowercase hex digits");
            }
            entry.sha256 = std::string(sha);
        }
        if (!ParseFlag(fields[3], entry.deleted)) {
            Malformed(manifestPath, lineNo, "deleted must be 0 or 1");
        }
        if (!ParseFlag(fields[4], entry.reused)) {
            Malformed(manifestPath, lineNo, "reused must be 0 or 1");
        }
        if (entry.reused && (!entry.deleted || entry.isFolder)) {
            Malformed(manifestPath, lineNo, "only a deleted file can be marked reused");
        }
        entries.push_back(std::move(entry));
    }
    if (in.bad()) {
        throw std::runtime_error("read error in manifest " + manifestPath.string());
    }
    // Without lines the header test in the loop never ran, so an empty file has to be caught here.
    if (lineNo == 0) {
        Malformed(manifestPath, 1, "the file is empty");
    }
    return entries;
}

std::filesystem::path FixtureDir() {
    const char* dir = std::getenv("TORVANE_FIXTURE_DIR");
    if (dir == nullptr || *dir == '\0') {
        throw std::runtime_error(
            "TORVANE_FIXTURE_DIR is not set: run the tests through ctest, which builds the images "
            "first, or run tests/fixtures/make_images.sh DIR and set TORVANE_FIXTURE_DIR=DIR");
    }
    // With ec given, a failed lookup returns false instead of throwing, so it ends in the message
    // below.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        throw std::runtime_error(std::string("TORVANE_FIXTURE_DIR=") + dir +
                                 " is not a folder; build it with tests/fixtures/make_images.sh " +
                                 dir);
    }
    return dir;
}

std::filesystem::path FixtureImagePath(std::string_view name) {
    return FixtureDir() / (std::string(name) + ".img");
}

std::filesystem::path FixtureManifestPath(std::string_view name) {
    return FixtureDir() / (std::string(name) + ".manifest.tsv");
}

}  // namespace torvane::testing
