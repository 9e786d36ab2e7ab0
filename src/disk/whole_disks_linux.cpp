/*
 * Finds the disks in sys/block and numbers them by sorting. ListWholeDisks keeps the entries that
 * IsNumberedDiskName accepts, drops loop devices without a backing file and orders the rest with
 * DiskNameLess, so a disk's number is its index. Nothing is cached: each call reads the directory
 * anew, and a disk added or removed can shift the numbers after it.
 */
#include "disk/whole_disks.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace torvane {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}

bool AllOf(std::string_view text, bool (*test)(char)) {
    // Empty text fails, so a bare prefix such as "sd" or "loop" is not a disk name.
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// "nvme" digits "n" digits, without a partition suffix.
bool IsNvmeNamespace(std::string_view name) {
    if (!StartsWith(name, "nvme"))
        return false;
    const std::string_view rest = name.substr(4);
    // For "nvme0n1p2" the parts are "0" and "1p2"; the "p" fails the digit test, which keeps
    // partitions out.
    const size_t n = rest.find('n');
    return n != std::string_view::npos && AllOf(rest.substr(0, n), IsDigit) &&
           AllOf(rest.substr(n + 1), IsDigit);
}

// Splits a name into runs of digits and runs of anything else.
std::vector<std::string_view> Runs(std::string_view name) {
    std::vector<std::string_view> runs;
    size_t start = 0;
    // Runs one step past the last character to close the final run: "sdb12" gives "sdb" and "12".
    // An empty name gives no runs.
    for (size_t i = 1; i <= name.size(); ++i) {
        if (i == name.size() || IsDigit(name[i]) != IsDigit(name[start])) {
            runs.push_back(name.substr(start, i - start));
            start = i;
        }
    }
    return runs;
}

}  // namespace

bool IsNumberedDiskName(std::string_view name) {
    // Partitions such as "sda1" fail here because of their digit.
    if (StartsWith(name, "sd") || StartsWith(name, "vd"))
        return AllOf(name.substr(2), IsLower);
    if (StartsWith(name, "mmcblk"))
        return AllOf(name.substr(6), IsDigit);
    if (StartsWith(name, "loop"))
        return AllOf(name.substr(4), IsDigit);
    return IsNvmeNamespace(name);
}

// Compares run by run, and the first run that differs in value decides. "sdz" and "sdaa" are one
// run each, and length 3 sorts before length 4.
bool DiskNameLess(std::string_view a, std::string_view b) {
    const auto runsA = Runs(a);
    const auto runsB = Runs(b);
    for (size_t i = 0; i < runsA.size() && i < runsB.size(); ++i) {
        const std::string_view x = runsA[i];
        const std::string_view y = runsB[i];
        if (x == y)
            continue;
        if (IsDigit(x[0]) && IsDigit(y[0])) {
            // Compare numbers by value: strip leading zeros, then shorter is smaller.
            const std::string_view xs = x.substr(std::min(x.find_first_not_of('0'), x.size()));
            // For a run of zeros the search returns npos, which std::min caps at the size; the
            // view is then empty and sorts before every other number.
            const std::string_view ys = y.substr(std::min(y.find_first_not_of('0'), y.size()));
            if (xs.size() != ys.size())
                return xs.size() < ys.size();
            if (xs != ys)
                return xs < ys;
            // Equal values that differ only in leading zeros leave the decision to later runs.
            continue;
        }
        if (x.size() != y.size())
            return x.size() < y.size();
        return x < y;
    }
    if (runsA.size() != runsB.size())
        return runsA.size() < runsB.size();
    // Settles names such as "loop1" and "loop01", so that two different names never count as
    // equal.
    return a < b;
}

std::vector<std::string> ListWholeDisks(const std::filesystem::path& root) {
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path blockDir = root / "sys/block";
    // A missing or unreadable directory sets `ec` and gives an empty list instead of an exception.
    for (std::filesystem::directory_iterator it(blockDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsNumberedDiskName(name))
            continue;
        // A loop device is a disk only while something is attached to it.
        if (StartsWith(name, "loop") &&
            !std::filesystem::exists(it->path() / "loop/backing_file", ec)) {
            continue;
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return DiskNameLess(a, b); });
    return names;
}

std::filesystem::path DeviceNodeOf(const std::filesystem::path& root, std::string_view name) {
    // `name` must be relative, since path's operator/ drops `root` when the right side is
    // absolute.
    return root / "dev" / std::string(name);
}

}  // namespace torvane
