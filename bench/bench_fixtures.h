// Where the benchmarks find the large FAT and NTFS images built by
// bench/fixtures/make_bench_images.sh (`cmake --build <build> --target bench_fixtures`).
// Each image NAME.img has a manifest NAME.manifest.tsv beside it, readable with
// torvane::testing::ReadManifest (tests/support/fixture_manifest.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#ifndef TORVANE_BENCH_FIXTURE_DIR
#error "TORVANE_BENCH_FIXTURE_DIR is set by bench/CMakeLists.txt"
#endif

namespace torvane::bench {

// Image names, without ".img".
inline constexpr std::string_view kFat32BenchImage = "fat32-bench";
inline constexpr std::string_view kNtfsBenchImage = "ntfs-bench";

inline std::filesystem::path BenchFixtureDir() {
    return TORVANE_BENCH_FIXTURE_DIR;
}

inline std::filesystem::path BenchImagePath(std::string_view name) {
    return BenchFixtureDir() / (std::string(name) + ".img");
}

inline std::filesystem::path BenchManifestPath(std::string_view name) {
    return BenchFixtureDir() / (std::string(name) + ".manifest.tsv");
}

// Empty when `file` is there; otherwise a message naming it and the command that builds the
// benchmark images, for benchmark::State::SkipWithError.
inline std::string MissingBenchFile(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error))
        return {};
    return file.string() +
           " is missing; build the benchmark images with "
           "`cmake --build <build dir> --target bench_fixtures`";
}

// The same for NAME.img and its manifest.
inline std::string MissingBenchImage(std::string_view name) {
    for (const auto& file : {BenchImagePath(name), BenchManifestPath(name)}) {
        if (std::string missing = MissingBenchFile(file); !missing.empty())
            return missing;
    }
    return {};
}

}  // namespace torvane::bench
