/*
 * Builds a folder tree that mimics the kernel's disk files, so disk enumeration can run against
 * `root()` instead of the machine's own /sys and /proc. AddDisk gives a disk its major:minor
 * number and records it by name; AddPartition and AddMount look that record up, so a disk must be
 * added before its partitions, and a node before its mount. Mount lines accumulate in memory and
 * the whole mountinfo file is rewritten from them. SetProbe writes text files that the fake prober
 * reads back later, so the two share only the folder.
 */
#include "disk/fake_disk_tree.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace torvane::testing {

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, so callers can write nested attributes in any order. A
// failed open also leaves the stream in a failed state, which the check below turns into an
// exception.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

FakeDiskTree::FakeDiskTree() {
    fs::create_directories(root() / "sys/block");
    fs::create_directories(root() / "sys/dev/block");
    fs::create_directories(root() / "dev");
    WriteMountInfo();
}

fs::path FakeDiskTree::DiskDir(const std::string& name) const {
    return root() / "sys/block" / name;
}

FakeDiskTree& FakeDiskTree::AddDisk(const std::string& name, uint64_t sectors512,
                                    const std::string& devicePath, bool removable,
                                    uint32_t logicalBlockSize) {
    if (devicePath.empty()) {
        fs::create_directories(DiskDir(name));
    } else {
        // The real folder must exist before the attributes are written through the link. The link
        // target is relative to sys/block, so ".." leads back to sys/.
        const fs::path real = root() / "sys" / devicePath;
        fs::create_directories(real);
        fs::create_directory_symlink(fs::path("..") / devicePath, DiskDir(name));
    }
    // Steps of 16 leave room for partitions: the first disk is 8:0, the second 8:16.
    const std::string dev = "8:" + std::to_string(nextMinor_);
    nextMinor_ += 16;
    devNumbers_[name] = dev;
    WriteFile(DiskDir(name) / "size", std::to_string(sectors512) + "\n");
    WriteFile(DiskDir(name) / "removable", removable ? "1\n" : "0\n");
    WriteFile(DiskDir(name) / "dev", dev + "\n");
    WriteFile(DiskDir(name) / "queue/logical_block_size", std::to_string(logicalBlockSize) + "\n");
    return *this;
}

FakeDiskTree& FakeDiskTree::AddPartition(const std::string& disk, const std::string& name,
                                         int number, uint64_t start512, uint64_t size512) {
    const fs::path dir = DiskDir(disk) / name;
    // Throws std::out_of_range for a disk that was never added. Partition 1 of disk 8:16 becomes
    // 8:17.
    const std::string& diskDev = devNumbers_.at(disk);
    const std::string dev = diskDev.substr(0, diskDev.find(':') + 1) +
                            std::to_string(std::stoul(diskDev.substr(diskDev.find(':') + 1)) +
                                           static_cast<unsigned long>(number));
    devNumbers_[name] = dev;
    WriteFile(dir / "partition", std::to_string(number) + "\n");
    WriteFile(dir / "start", std::to_string(start512) + "\n");
    WriteFile(dir / "size", std::to_string(size512) + "\n");
    WriteFile(dir / "dev", dev + "\n");
    return *this;
}

FakeDiskTree& FakeDiskTree::SetProbe(const std::string& node,
                                     const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [key, value] : values)
        text += key + "=" + value + "\n";
    WriteFile(root() / "probe" / node, text);
    return *this;
}

FakeDiskTree& FakeDiskTree::AddMount(const std::string& node, const std::string& mountPoint,
                                     const std::string& fsType) {
    // A mount point is absolute, and appending an absolute path would discard root();
    // relative_path() keeps the folder inside the tree.
    fs::create_directories(root() / fs::path(mountPoint).relative_path());
    mountLines_ += "40 1 " + devNumbers_.at(node) + " / " + mountPoint +
                   " rw,relatime shared:1 - " + fsType + " /dev/" + node + " rw\n";
    WriteMountInfo();
    return *this;
}

FakeDiskTree& FakeDiskTree::RemoveDisk(const std::string& name) {
    // For a linked disk only the link goes, since remove_all does not follow it; the folder below
    // sys/ stays. Recorded numbers and mount lines stay too.
    fs::remove_all(DiskDir(name));
    fs::remove(DiskDir(name));
    return *this;
}

void FakeDiskTree::WriteMountInfo() const {
    WriteFile(root() / "proc/self/mountinfo",
              "22 1 0:21 / /proc rw,relatime - proc proc rw\n" + mountLines_);
}

// Uses only the last component of `node`, and leaves `*out` untouched when it returns false.
bool FakeVolumeProber::Probe(const fs::path& node, VolumeProbe* out) {
    std::ifstream in(root_ / "probe" / node.filename());
    if (!in)
        return false;
    VolumeProbe probe;
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first "=", so a value may itself contain one. Lines without it and unknown
        // keys are skipped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "TYPE")
            probe.type = value;
        else if (key == "VERSION")
            probe.version = value;
        else if (key == "LABEL")
            probe.label = value;
        else if (key == "PART_ENTRY_TYPE")
            probe.partEntryType = value;
        else if (key == "PTTYPE")
            probe.partTableType = value;
    }
    *out = std::move(probe);
    return true;
}

std::unique_ptr<VolumeProber> MakeFakeProber(const fs::path& root) {
    return std::make_unique<FakeVolumeProber>(root);
}

}  // namespace torvane::testing
