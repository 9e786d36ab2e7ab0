#include "support/bad_sector_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/loop_device.h"

extern char** environ;

namespace torvane::testing {

namespace fs = std::filesystem;

namespace {

bool WaitForSize(const fs::path& file, uint64_t size) {
    for (int i = 0; i < 100; ++i) {
        std::error_code ec;
        if (fs::file_size(file, ec) == size && !ec)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(" \n");
    const size_t last = text.find_last_not_of(" \n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

bool CanMakeBadSectorDisks(std::string* why) {
    if (!CanUseLoopDevices(why))
        return false;
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        *why = "no usable /dev/fuse";
        return false;
    }
    if (::access(TORVANE_BAD_SECTOR_FUSE, X_OK) != 0) {
        *why = "the FUSE server was not built (libfuse3-dev missing)";
        return false;
    }
    return true;
}

BadSectorDisk::BadSectorDisk(const fs::path& image, const std::vector<ByteRange>& bad,
                             const fs::path& workFolder, unsigned delayMs)
    : mountPoint_(workFolder / "fuse"), log_(workFolder / "reads.log") {
    std::error_code ec;
    fs::create_directories(mountPoint_, ec);
    const uint64_t size = fs::file_size(image, ec);
    std::vector<std::string> args = {TORVANE_BAD_SECTOR_FUSE, image.string(), mountPoint_.string(),
                                     log_.string()};
    if (delayMs != 0)
        args.push_back("delay:" + std::to_string(delayMs));
    for (const ByteRange& range : bad)
        args.push_back(std::to_string(range.start) + ":" + std::to_string(range.length));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error_ = "cannot start the FUSE server";
        return;
    }
    serverPid_ = pid;
    const fs::path served = mountPoint_ / "disk.img";
    if (!WaitForSize(served, size)) {
        error_ = "the FUSE server did not come up";
        return;
    }
    const CommandResult attached =
        RunCommand({"losetup", "-f", "--show", "-r", "--direct-io=on", served.string()});
    if (attached.exitCode != 0) {
        error_ = "losetup failed";
        return;
    }
    device_ = Trimmed(attached.output);
    const CommandResult dio = RunCommand({"losetup", "-n", "-O", "DIO", device_});
    if (Trimmed(dio.output) != "1")
        error_ = "the loop device runs without direct I/O";
}

BadSectorDisk::~BadSectorDisk() {
    if (!device_.empty())
        RunCommand({"losetup", "-d", device_});
    if (serverPid_ > 0) {
        // Unmounting ends the server; a server that hangs on is killed.
        RunCommand({"fusermount3", "-u", "-z", mountPoint_.string()});
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(serverPid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::waitpid(serverPid_, &status, WNOHANG) == 0) {
            ::kill(serverPid_, SIGKILL);
            ::waitpid(serverPid_, &status, 0);
        }
    }
}

std::vector<ServedRead> BadSectorDisk::Reads() const {
    std::vector<ServedRead> reads;
    std::ifstream in(log_);
    ServedRead read;
    std::string result;
    while (in >> read.offset >> read.length >> result) {
        read.failed = result == "eio";
        reads.push_back(read);
    }
    return reads;
}

}  // namespace torvane::testing
