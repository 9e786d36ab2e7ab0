// The yardstick of the recovery benchmarks: `cat` reading an image, to /dev/null (the read speed)
// and into a file (the speed of copying it, which is what a recovery also has to do).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bench_fixtures.h"

extern char** environ;

namespace torvane::bench {

// Runs `cat source > output`; false when cat cannot be started or fails.
inline bool CatFile(const std::filesystem::path& source, const std::filesystem::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const std::string path = source.string();
    char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    int status = 0;
    const bool ok = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) == 0 &&
                    ::waitpid(pid, &status, 0) == pid && status == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

// Registers BM_CatImage/read and BM_CatImage/copy over the image `image()` names; the copy goes
// to `copyFolder()`/cat-copy.img and is removed afterwards.
inline void RegisterCatYardsticks(std::function<std::filesystem::path()> image,
                                  std::function<std::filesystem::path()> copyFolder) {
    const auto run = [image, copyFolder](benchmark::State& state, bool copy) {
        const std::filesystem::path source = image();
        // Without the image there is nothing to compare with: skipped, as the scans are.
        if (const std::string missing = MissingBenchFile(source); !missing.empty()) {
            state.SkipWithError(missing.c_str());
            return;
        }
        std::filesystem::path output = "/dev/null";
        if (copy) {
            std::filesystem::create_directories(copyFolder());
            output = copyFolder() / "cat-copy.img";
        }
        for (auto _ : state) {
            if (!CatFile(source, output)) {
                state.SkipWithError("cat failed");
                break;
            }
        }
        if (copy)
            std::filesystem::remove(output);
        state.SetBytesProcessed(
            static_cast<int64_t>(std::filesystem::file_size(source) * state.iterations()));
    };
    benchmark::RegisterBenchmark("BM_CatImage/read", run, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CatImage/copy", run, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace torvane::bench
