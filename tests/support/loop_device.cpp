#include "support/loop_device.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "disk/whole_disks.h"

extern char** environ;

namespace torvane::testing {

namespace {

bool ProgramExists(const std::string& name) {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        if (::access((std::string(dir) + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::filesystem::path& stdinFile) {
    CommandResult result;
    if (argv.empty())
        return result;
    // Close-on-exec keeps both pipe ends out of the child. The dup2 action below gives it a copy
    // of the write end as standard output, and that copy stays open across exec.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // These pointers borrow the strings in argv, so argv must stay unchanged until the spawn call.
    // The closing null marks the end of the list.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end is already closed here. While it stayed open, the read loop below
    // would never see end of file.
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    // Output is drained before waiting for the child. In the opposite order, a child that fills
    // the pipe would block on its write while the parent waits for it to exit.
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(chunk.data(), static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status, so it is reported as 128, which callers
    // testing for 0 treat as failure.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return result;
}

bool CanUseLoopDevices(std::string* why) {
    if (::geteuid() != 0) {
        *why = "attaching loop devices needs root";
        return false;
    }
    for (const char* program : {"losetup", "partx"}) {
        if (!ProgramExists(program)) {
            *why = std::string(program) + " is not installed";
            return false;
        }
    }
    return true;
}

LoopDevice::LoopDevice(const std::filesystem::path& image, LoopAccess access) {
    std::vector<std::string> command = {"losetup", "-f", "--show"};
    if (access == LoopAccess::kReadOnly)
        command.push_back("-r");
    command.push_back(image.string());
    CommandResult attach = RunCommand(command);
    if (attach.exitCode != 0)
        return;
    // The path is printed with a line end, which has to go before the text can serve as a program
    // argument and as the base of partition paths.
    while (!attach.output.empty() && attach.output.back() == '\n')
        attach.output.pop_back();
    path_ = attach.output;
    // The kernel does not scan partitions of loop devices here; partx adds their nodes. Partitions
    // added by hand outlive a detach, so a reused device may still carry those of an earlier
    // image: drop them first. An image without a partition table makes partx fail, which is fine.
    RunCommand({"partx", "-d", path_});
    RunCommand({"partx", "-a", path_});
}

LoopDevice::~LoopDevice() {
    if (path_.empty())
        return;
    RunCommand({"partx", "-d", path_});
    // The device can be busy for a moment after a partition node was closed.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (RunCommand({"losetup", "-d", path_}).exitCode == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

ScopedMount::ScopedMount(const std::string& device, const std::filesystem::path& folder,
                         const std::string& options, const std::string& program,
                         const std::string& type)
    : folder_(folder) {
    std::filesystem::create_directories(folder_);
    std::vector<std::string> argv{program, "-o", options};
    if (!type.empty())
        argv.insert(argv.end(), {"-t", type});
    argv.insert(argv.end(), {device, folder_.string()});
    mounted_ = RunCommand(argv).exitCode == 0;
}

ScopedMount::~ScopedMount() {
    if (!mounted_)
        return;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (RunCommand({"umount", folder_.string()}).exitCode == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool WriteVolumeAt(const std::filesystem::path& disk, uint64_t sector,
                   const std::filesystem::path& volume) {
    // Opening a stream for both reading and writing neither creates nor empties a file. A missing
    // disk is therefore created first, and an existing one keeps its bytes outside the written
    // range.
    if (!std::filesystem::exists(disk))
        std::ofstream(disk, std::ios::binary);
    std::ifstream in(volume, std::ios::binary);
    std::fstream out(disk, std::ios::binary | std::ios::in | std::ios::out);
    // Sector 2048, for example, starts at byte 2048 * 512 = 1048576.
    out.seekp(static_cast<std::streamoff>(sector * 512));
    out << in.rdbuf();
    return in.good() && out.good();
}

int LoopDevice::DiskNumber() const {
    const std::vector<std::string> disks = ListWholeDisks();
    const auto it = std::find(disks.begin(), disks.end(), name());
    // The number is the position in the list: with "loop0" and "sda" listed in that order, "sda"
    // gives 1.
    return it == disks.end() ? -1 : static_cast<int>(it - disks.begin());
}

}  // namespace torvane::testing
