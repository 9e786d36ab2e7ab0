/*
 * Turns the kernel's mount table text into a list of entries and searches that list by device or
 * source. The text is cut into lines, a line into fields, and just the fields kept in an entry are
 * unescaped, after the split, so that an escaped space cannot break a field in two. Entries own
 * their strings and outlive the text. The two searches return pointers into the caller's vector,
 * valid until it changes or is destroyed.
 */
#include "disk/mountinfo.h"

#include <optional>

namespace torvane {

namespace {

// mountinfo of a large machine is a few hundred KiB; refuse to hold anything absurd.
constexpr size_t kMountInfoLimit = 64u << 20;

int OctalDigit(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// Undoes the kernel's \ooo escapes of space, tab, newline and backslash.
std::string Unescape(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // The bound asks for three characters after the backslash; a shorter or non-octal sequence
        // is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const int a = OctalDigit(field[i + 1]);
            const int b = OctalDigit(field[i + 2]);
            const int c = OctalDigit(field[i + 3]);
            // A first digit of at most 3 keeps the value in one byte: \377 is 3 * 64 + 7 * 8 + 7 =
            // 255, and \040 is 4 * 8 = 32, a space.
            if (a >= 0 && a <= 3 && b >= 0 && c >= 0) {
                text.push_back(static_cast<char>(a * 64 + b * 8 + c));
                // Skips the three digits; the loop's own increment passes the backslash.
                i += 3;
                continue;
            }
        }
        text.push_back(field[i]);
    }
    return text;
}

// Splits at single spaces; empty fields are kept so that a malformed line shows.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

std::optional<MountEntry> ParseLine(std::string_view line) {
    const std::vector<std::string_view> fields = Fields(line);
    // Six fixed fields, the separator, then fstype and source (super options may be missing).
    size_t separator = 6;
    // Optional fields vary in number, so the separator has to be searched for. In "36 35 98:0 /
    // /mnt rw shared:1 - ext4 /dev/sda1 rw" it is field 7, with the type at 8 and the source at 9.
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    // Also catches a line without a separator, where the search stopped at the field count.
    if (separator + 2 >= fields.size())
        return std::nullopt;
    MountEntry entry;
    if (!ParseDeviceNumber(fields[2], &entry.device) || fields[4].empty())
        return std::nullopt;
    entry.mountPoint = Unescape(fields[4]);
    entry.fsType = Unescape(fields[separator + 1]);
    entry.source = Unescape(fields[separator + 2]);
    return entry;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    size_t start = 0;
    // A last line without a newline is still parsed, and a blank line yields a single field that
    // ParseLine rejects.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (std::optional<MountEntry> entry = ParseLine(text.substr(start, end - start)))
            mounts.push_back(std::move(*entry));
        start = end + 1;
    }
    return mounts;
}

std::vector<MountEntry> ReadMountInfo(const std::filesystem::path& root) {
    std::string text;
    if (!ReadTextFile(root / "proc/self/mountinfo", &text, kMountInfoLimit))
        return {};
    return ParseMountInfo(text);
}

const MountEntry* FindVolumeMount(const std::vector<MountEntry>& mounts, DeviceNumber volume,
                                  std::string_view nodePath) {
    for (const MountEntry& mount : mounts) {
        // The two guards keep an unset device number or an empty path from matching entries that
        // hold the same blank value.
        if ((!volume.IsNone() && mount.device == volume) ||
            (!nodePath.empty() && mount.source == nodePath)) {
            return &mount;
        }
    }
    return nullptr;
}

const MountEntry* FindMountByDevice(const std::vector<MountEntry>& mounts, DeviceNumber device) {
    const MountEntry* found = nullptr;
    // Runs to the end on purpose: a later match replaces an earlier one.
    for (const MountEntry& mount : mounts) {
        if (mount.device == device)
            found = &mount;
    }
    return found;
}

}  // namespace torvane
