// Any bytes as /proc/self/mountinfo, as a sysfs value and as a partition type: parsing never
// reads out of bounds, and every parsed entry keeps the form it was parsed from.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "disk/mountinfo.h"
#include "disk/sysfs.h"
#include "disk/volume_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const torvane::MountEntry& entry : torvane::ParseMountInfo(text)) {
        // A mount point is never empty, and unescaping only ever shortens a field.
        if (entry.mountPoint.empty() || entry.mountPoint.size() > size ||
            entry.fsType.size() > size || entry.source.size() > size) {
            std::abort();
        }
        if (torvane::FindMountByDevice(torvane::ParseMountInfo(text), entry.device) == nullptr)
            std::abort();
    }
    const std::string_view value = torvane::TrimSpace(text);
    uint64_t number = 0;
    if (torvane::ParseDecimal(value, &number) && value.empty())
        std::abort();
    torvane::DeviceNumber device;
    torvane::ParseDeviceNumber(value, &device);
    torvane::MbrPartitionTypeOf(value);
    return 0;
}
