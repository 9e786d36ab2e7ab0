/*
 * Reads small kernel text files and parses them strictly. ReadTextFile fetches the bytes,
 * ReadSysfsText trims them, and ParseDecimal or ParseDeviceNumber must then accept all that
 * remains. Each function returns false on failure and leaves *out unchanged, so callers have to
 * check the result before using the value.
 */
#include "disk/sysfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>

namespace torvane {

namespace {

// Small attribute files: anything longer than this is not a value we read.
constexpr size_t kAttributeLimit = 4096;

}  // namespace

bool ReadTextFile(const std::filesystem::path& path, std::string* out, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    std::array<char, 8192> chunk{};
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        // A signal interrupted the call before any data arrived, so the read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // text.size() never exceeds `limit`, so the subtraction cannot wrap. With a limit of 4096,
        // a file of 4096 bytes passes and one of 4097 fails.
        if (static_cast<size_t>(n) > limit - text.size()) {
            ok = false;
            break;
        }
        text.append(chunk.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    if (ok)
        *out = std::move(text);
    return ok;
}

// The result is a view into `text` and lives no longer than its characters; ReadSysfsText copies
// it for that reason.
std::string_view TrimSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

bool ParseDecimal(std::string_view text, uint64_t* out) {
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, since the product could wrap. At 1844674407370955161 a
        // further digit 5 still fits and gives the 64-bit maximum, while 6 is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

bool ParseDeviceNumber(std::string_view text, DeviceNumber* out) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    uint64_t major = 0;
    uint64_t minor = 0;
    // Splitting at the first colon is enough: "8:1:2" leaves "1:2" for the minor number, which
    // ParseDecimal refuses.
    if (!ParseDecimal(text.substr(0, colon), &major) ||
        !ParseDecimal(text.substr(colon + 1), &minor) ||
        major > std::numeric_limits<uint32_t>::max() ||
        minor > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    *out = DeviceNumber{static_cast<uint32_t>(major), static_cast<uint32_t>(minor)};
    return true;
}

bool ReadSysfsText(const std::filesystem::path& path, std::string* out) {
    std::string text;
    if (!ReadTextFile(path, &text, kAttributeLimit))
        return false;
    *out = std::string(TrimSpace(text));
    return true;
}

bool ReadSysfsNumber(const std::filesystem::path& path, uint64_t* out) {
    std::string text;
    // A blank attribute is trimmed to nothing and fails in ParseDecimal, so it is not mistaken for
    // 0.
    return ReadSysfsText(path, &text) && ParseDecimal(text, out);
}

bool ReadSysfsDeviceNumber(const std::filesystem::path& path, DeviceNumber* out) {
    std::string text;
    return ReadSysfsText(path, &text) && ParseDeviceNumber(text, out);
}

}  // namespace torvane
