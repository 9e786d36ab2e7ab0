#include "disk/disk_sysfs.h"

#include <fcntl.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <system_error>

#include "disk/whole_disks.h"

namespace torvane {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxNumber = std::numeric_limits<int32_t>::max();
// Largest unit count whose size in bytes still fits 64 bits.
constexpr uint64_t kMaxUnits = std::numeric_limits<uint64_t>::max() / kSysfsSectorBytes;

bool IsPlausibleSectorSize(uint64_t size) {
    return size >= 512 && size <= 65536 && std::has_single_bit(size);
}

// Heads and sectors per track as the driver reports them; the defaults stay when the node cannot
// be opened, is not a block device or has no geometry (loop devices, fake trees).
void ReadDriverGeometry(const fs::path& node, DiskLayout* layout) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    struct hd_geometry chs {};
    // The type is checked first so that the ioctl goes to block devices only. Zero heads or
    // sectors are refused because their product is the gap threshold, and 0 would list even
    // one-sector gaps.
    if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && ::ioctl(fd, HDIO_GETGEO, &chs) == 0 &&
        chs.heads != 0 && chs.sectors != 0) {
        layout->heads = chs.heads;
        layout->sectorsPerTrack = chs.sectors;
    }
    ::close(fd);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Accepts "usb1" but neither "usb" nor "usbmon0".
bool IsUsbBusComponent(std::string_view component) {
    if (!StartsWith(component, "usb") || component.size() == 3)
        return false;
    return std::all_of(component.begin() + 3, component.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The entry is a symbolic link such as "8:1". It must be resolved fully, because
// CollectDevicesBelow takes the parent folder of a partition as its disk. An empty path means the
// device is unknown and ends the walk.
fs::path BlockDeviceDir(const fs::path& root, DeviceNumber device) {
    std::error_code ec;
    const fs::path link = root / "sys/dev/block" /
                          (std::to_string(device.major) + ":" + std::to_string(device.minor));
    fs::path dir = fs::canonical(link, ec);
    return ec ? fs::path() : dir;
}

void CollectDevicesBelow(const fs::path& root, const fs::path& deviceDir, int depth,
                         std::vector<DeviceNumber>* out) {
    std::error_code ec;
    // The depth limit ends the recursion even if devices refer to each other in a circle; the
    // duplicate test below only keeps a number from being added twice.
    if (depth > 16 || deviceDir.empty() || !fs::is_directory(deviceDir, ec))
        return;
    DeviceNumber number;
    if (ReadSysfsDeviceNumber(deviceDir / "dev", &number) &&
        std::find(out->begin(), out->end(), number) == out->end()) {
        out->push_back(number);
    }
    // A partition's sysfs folder sits inside its disk's folder.
    if (fs::exists(deviceDir / "partition", ec))
        CollectDevicesBelow(root, deviceDir.parent_path(), depth + 1, out);
    // A device without a slaves folder sets `ec`, and the loop does not run.
    for (fs::directory_iterator it(deviceDir / "slaves", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code linkError;
        const fs::path slave = fs::canonical(it->path(), linkError);
        if (!linkError)
            CollectDevicesBelow(root, slave, depth + 1, out);
    }
    // A loop device writes into its backing file, and so to the device that file lies on.
    std::string backing;
    struct stat file {};
    // Major number 0 belongs to file systems without a block device of their own, such as tmpfs,
    // so there is nothing further to follow.
    if (ReadSysfsText(deviceDir / "loop/backing_file", &backing) && backing.starts_with("/") &&
        ::stat((root / fs::path(backing).relative_path()).c_str(), &file) == 0 &&
        major(file.st_dev) != 0) {
        CollectDevicesBelow(
            root, BlockDeviceDir(root, DeviceNumber{major(file.st_dev), minor(file.st_dev)}),
            depth + 1, out);
    }
}

}  // namespace

// `out` is written only on success.
bool ReadDiskLayout(const fs::path& root, std::string_view name, DiskLayout* out) {
    const fs::path dir = root / "sys/block" / std::string(name);
    uint64_t size512 = 0;
    if (!ReadSysfsNumber(dir / "size", &size512) || size512 == 0)
        return false;
    uint64_t sectorSize = 512;
    if (!ReadSysfsNumber(dir / "queue/logical_block_size", &sectorSize) ||
        !IsPlausibleSectorSize(sectorSize)) {
        sectorSize = 512;
    }
    DiskLayout layout;
    layout.sectorSize = static_cast<uint32_t>(sectorSize);
    // With 4096-byte sectors the divisor is 8, so 8000 sysfs units become 1000 sectors.
    layout.sectorCount = size512 / (sectorSize / kSysfsSectorBytes);
    // Runs after the layout has its default geometry, which stays unless the driver gives a usable
    // one.
    ReadDriverGeometry(DeviceNodeOf(root, name), &layout);
    *out = layout;
    return true;
}

std::vector<PartitionInfo> ListPartitions(const fs::path& root, std::string_view name) {
    std::vector<PartitionInfo> partitions;
    std::error_code ec;
    for (fs::directory_iterator it(root / "sys/block" / std::string(name), ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        uint64_t number = 0;
        uint64_t start = 0;
        uint64_t size = 0;
        // Subfolders such as "queue" have no `partition` file and drop out here. The limits keep
        // the conversions below from overflowing.
        if (!ReadSysfsNumber(dir / "partition", &number) ||
            !ReadSysfsNumber(dir / "start", &start) || !ReadSysfsNumber(dir / "size", &size) ||
            number > kMaxNumber || start > kMaxUnits || size > kMaxUnits) {
            continue;
        }
        PartitionInfo info;
        info.name = dir.filename().string();
        info.number = static_cast<int32_t>(number);
        info.startBytes = start * kSysfsSectorBytes;
        info.lengthBytes = size * kSysfsSectorBytes;
        // Not checked: a partition without a readable device number is still listed.
        ReadSysfsDeviceNumber(dir / "dev", &info.device);
        partitions.push_back(std::move(info));
    }
    // The number breaks ties, so the order does not depend on how the folder is read.
    std::sort(
        partitions.begin(), partitions.end(), [](const PartitionInfo& a, const PartitionInfo& b) {
            return a.startBytes != b.startBytes ? a.startBytes < b.startBytes : a.number < b.number;
        });
    return partitions;
}

bool ReadDiskDeviceNumber(const fs::path& root, std::string_view name, DeviceNumber* out) {
    return ReadSysfsDeviceNumber(root / "sys/block" / std::string(name) / "dev", out);
}

std::string ReadDiskSerial(const fs::path& root, std::string_view name) {
    const fs::path dir = root / "sys/block" / std::string(name);
    std::string text;
    if (ReadSysfsText(dir / "loop/backing_file", &text) && !text.empty()) {
        std::string offset;
        ReadSysfsText(dir / "loop/offset", &offset);
        return "loop:" + text + "@" + offset;
    }
    for (const char* attribute : {"wwid", "device/wwid", "serial", "device/serial"}) {
        if (ReadSysfsText(dir / attribute, &text) && !text.empty())
            return text;
    }
    return {};
}

bool IsExternalDiskName(const fs::path& root, std::string_view name) {
    const fs::path entry = root / "sys/block" / std::string(name);
    uint64_t removable = 0;
    if (ReadSysfsNumber(entry / "removable", &removable) && removable == 1)
        return true;
    if (StartsWith(name, "mmcblk"))
        return true;
    // /sys/block/<name> links to the device's place in the device tree, which names its bus.
    std::error_code ec;
    // The link's text is enough, since only its components are compared; one named "usb2" anywhere
    // on the way marks the disk as external. An entry that is not a link counts as internal.
    const fs::path target = fs::read_symlink(entry, ec);
    if (ec)
        return false;
    for (const fs::path& component : target) {
        const std::string text = component.string();
        if (IsUsbBusComponent(text) || text == "mmc_host")
            return true;
    }
    return false;
}

std::vector<DeviceNumber> DevicesBelow(const fs::path& root, DeviceNumber device) {
    // Seeding the list puts the device first and keeps it there even when its folder is not found.
    // For partition 8:1 of disk 8:0 the result is 8:1, 8:0.
    std::vector<DeviceNumber> devices{device};
    CollectDevicesBelow(root, BlockDeviceDir(root, device), 0, &devices);
    return devices;
}

}  // namespace torvane
