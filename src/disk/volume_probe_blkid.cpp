// The libblkid prober: low-level probing of one node for its superblock and partition entry.
#include <blkid.h>

#include "disk/volume_probe.h"
#include "platform/file_handle.h"

namespace torvane {

namespace {

struct ProbeDeleter {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};
using ProbeHandle = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter>;

std::string Value(blkid_probe probe, const char* name) {
    const char* data = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || data == nullptr)
        return {};
    // Lengths include the terminating NUL.
    std::string text(data, length);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Runs the probe set up on a node or a range of a file.
bool RunProbe(blkid_probe probeHandle, VolumeProbe* out) {
    ProbeHandle probe(probeHandle);
    if (!probe)
        return false;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(
        probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_VERSION);
    blkid_probe_enable_partitions(probe.get(), 1);
    blkid_probe_set_partitions_flags(probe.get(), BLKID_PARTS_ENTRY_DETAILS);
    // 1 means nothing was found, which is an answer too; only -1 (an error) and -2 (two
    // file systems claim the node) give no usable result.
    if (blkid_do_safeprobe(probe.get()) < 0)
        return false;
    VolumeProbe result;
    result.type = Value(probe.get(), "TYPE");
    result.version = Value(probe.get(), "VERSION");
    result.label = Value(probe.get(), "LABEL");
    result.partEntryType = Value(probe.get(), "PART_ENTRY_TYPE");
    result.partTableType = Value(probe.get(), "PTTYPE");
    *out = std::move(result);
    return true;
}

class BlkidVolumeProber final : public VolumeProber {
  public:
    bool Probe(const std::filesystem::path& node, VolumeProbe* out) override {
        // blkid_new_probe_from_filename opens the node read-only.
        return RunProbe(blkid_new_probe_from_filename(node.c_str()), out);
    }
};

}  // namespace

std::unique_ptr<VolumeProber> MakeBlkidProber() {
    return std::make_unique<BlkidVolumeProber>();
}

bool ProbeFileRange(const std::filesystem::path& file, uint64_t offset, uint64_t length,
                    VolumeProbe* out) {
    FileHandle handle;
    if (FileHandle::OpenReadOnly(file, &handle) != err::kSuccess)
        return false;
    blkid_probe probe = blkid_new_probe();
    if (probe == nullptr)
        return false;
    if (blkid_probe_set_device(probe, handle.fd(), static_cast<blkid_loff_t>(offset),
                               static_cast<blkid_loff_t>(length)) != 0) {
        blkid_free_probe(probe);
        return false;
    }
    return RunProbe(probe, out);
}

}  // namespace torvane
