// Reading the small text files of sysfs and procfs.
//
// Every value the kernel gives as text ("8:1\n", "2048\n") passes through these parsers, which
// accept exactly the expected form and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace torvane {

// A block device's major and minor number, as in the "dev" files of sysfs ("8:1").
struct DeviceNumber {
    uint32_t major = 0;
    uint32_t minor = 0;
    bool operator==(const DeviceNumber&) const = default;
    bool IsNone() const { return major == 0 && minor == 0; }
};

// Reads at most `limit` bytes of a file; false when it cannot be opened or read, or is larger.
// Works for procfs files, whose reported size is 0.
bool ReadTextFile(const std::filesystem::path& path, std::string* out, size_t limit);

// The text of a one-value sysfs attribute with surrounding white space removed.
bool ReadSysfsText(const std::filesystem::path& path, std::string* out);
bool ReadSysfsNumber(const std::filesystem::path& path, uint64_t* out);
bool ReadSysfsDeviceNumber(const std::filesystem::path& path, DeviceNumber* out);

std::string_view TrimSpace(std::string_view text);
// Decimal digits only, no sign or spaces, no overflow.
bool ParseDecimal(std::string_view text, uint64_t* out);
// "major:minor" in decimal, each fitting 32 bits.
bool ParseDeviceNumber(std::string_view text, DeviceNumber* out);

}  // namespace torvane
