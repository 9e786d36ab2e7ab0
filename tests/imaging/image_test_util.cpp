#include "imaging/image_test_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

extern char** environ;

namespace torvane::testing {

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool FileRegionEquals(const std::filesystem::path& a, uint64_t offsetA,
                      const std::filesystem::path& b, uint64_t length, std::string* where) {
    std::error_code ec;
    const uint64_t sizeB = std::filesystem::file_size(b, ec);
    // A missing `b` lands here too; `file_size` then returns the largest unsigned value, which the
    // message prints.
    if (ec || sizeB != length) {
        *where =
            b.string() + " has " + std::to_string(sizeB) + " bytes, not " + std::to_string(length);
        return false;
    }
    std::ifstream inA(a, std::ios::binary);
    std::ifstream inB(b, std::ios::binary);
    inA.seekg(static_cast<std::streamoff>(offsetA));
    std::vector<char> bufA(1 << 20);
    std::vector<char> bufB(1 << 20);
    for (uint64_t done = 0; done < length;) {
        const auto n = static_cast<std::streamsize>(std::min<uint64_t>(bufA.size(), length - done));
        inA.read(bufA.data(), n);
        inB.read(bufB.data(), n);
        if (inA.gcount() != n || inB.gcount() != n) {
            *where = "short read at byte " + std::to_string(done);
            return false;
        }
        const auto endA = bufA.begin() + n;
        const auto [differsA, differsB] = std::mismatch(bufA.begin(), endA, bufB.begin());
        // `mismatch` returns the end iterator when the whole piece is equal.
        if (differsA != endA) {
            *where = "first difference at byte " +
                     std::to_string(done + static_cast<uint64_t>(differsA - bufA.begin()));
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

pid_t StartCli(const std::vector<std::string>& args, const std::filesystem::path& out,
               const std::filesystem::path& err, const std::vector<std::string>& env) {
    std::vector<std::string> all = {TORVANE_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (char** each = environ; *each != nullptr; ++each) {
        const std::string_view entry = *each;
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& given) {
            return given.substr(0, given.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
        });
        if (!replaced)
            environment.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& each : environment)
        envp.push_back(each.data());
    envp.push_back(nullptr);
    const std::string outPath = out.empty() ? "/dev/null" : out.string();
    const std::string errPath = err.empty() ? "/dev/null" : err.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitCli(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunCli(const std::vector<std::string>& args) {
    const pid_t pid = StartCli(args);
    return pid < 0 ? -1 : WaitCli(pid);
}

CliRun RunCliCapturing(const std::vector<std::string>& args, const std::filesystem::path& folder,
                       const std::vector<std::string>& env) {
    const std::filesystem::path out = folder / "cli.out";
    const std::filesystem::path err = folder / "cli.err";
    CliRun run;
    const pid_t pid = StartCli(args, out, err, env);
    run.status = pid < 0 ? -1 : WaitCli(pid);
    const std::vector<uint8_t> outBytes = ReadWholeFile(out);
    const std::vector<uint8_t> errBytes = ReadWholeFile(err);
    run.out.assign(outBytes.begin(), outBytes.end());
    run.err.assign(errBytes.begin(), errBytes.end());
    return run;
}

}  // namespace torvane::testing
