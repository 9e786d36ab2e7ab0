// Helpers shared by the imaging tests: reading back files and comparing them with sources.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvane::testing {

// The whole file, for small files.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

// True when `length` bytes of `a` from `offsetA` equal the whole of file `b` and `b` is exactly
// `length` bytes long; `where` tells the first difference otherwise.
bool FileRegionEquals(const std::filesystem::path& a, uint64_t offsetA,
                      const std::filesystem::path& b, uint64_t length, std::string* where);

// Starts torvane-cli with `args` and this process's environment plus `env` ("NAME=value");
// its standard output and error go to the files given, or to /dev/null. -1 when it could not
// be started.
pid_t StartCli(const std::vector<std::string>& args, const std::filesystem::path& out = {},
               const std::filesystem::path& err = {}, const std::vector<std::string>& env = {});
// The exit status of a started torvane-cli (128 + the signal that ended it); -1 when lost.
int WaitCli(pid_t pid);
int RunCli(const std::vector<std::string>& args);

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs torvane-cli and gives what it wrote, through files in `folder`.
CliRun RunCliCapturing(const std::vector<std::string>& args, const std::filesystem::path& folder,
                       const std::vector<std::string>& env = {});

}  // namespace torvane::testing
