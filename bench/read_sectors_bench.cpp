// Throughput of the sector read gate against plain pread of the same file.
//
//   build/bench/torvane_bench [--benchmark_filter=...]
// Reads a 256 MiB scratch image (made once in $TMPDIR, page-cached after the first pass) in
// requests of 64 KiB and 1 MiB. The gate should cost nothing measurable beyond the system calls.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "checked.h"
#include "disk/sector_source.h"

namespace {

// Two benchmarks walk one image front to back in equal steps, one through OpenImageFile and
// ReadSectors, the other through open and pread, so the difference between their rates is the cost
// of the gate. Both get the file from ScratchImage, which makes sure on its first call that the
// image exists. Each goes back to the beginning when the next request would pass the end.
constexpr uint64_t kImageBytes = 256ULL << 20;

const std::filesystem::path& ScratchImage() {
    static const std::filesystem::path path = [] {
        auto file = std::filesystem::temp_directory_path() / "torvane-bench-256m.img";
        // The size test also catches an image that an earlier run left incomplete; it is then
        // written again from the start.
        if (!std::filesystem::exists(file) || std::filesystem::file_size(file) != kImageBytes) {
            std::vector<uint8_t> chunk(1 << 20);
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<uint8_t>(i * 31);
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // 256 chunks of 1 MiB make up the image. A failed open skips the loop and a short
            // write ends it early.
            for (uint64_t done = 0; fd >= 0 && done < kImageBytes; done += chunk.size()) {
                if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                    break;
            }
            if (fd >= 0)
                ::close(fd);
        }
        return file;
    }();
    return path;
}

void BM_ReadSectors(benchmark::State& state) {
    torvane::SectorSource source;
    if (torvane::OpenImageFile(ScratchImage(), &source) != 0) {
        state.SkipWithError("cannot open the scratch image");
        return;
    }
    const auto sectorsPerRequest = static_cast<uint64_t>(state.range(0)) / 512;
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
    uint64_t lba = 0;
    for (auto _ : state) {
        if (lba + sectorsPerRequest > source.sectorCount)
            lba = 0;
        uint64_t read = 0;
        torvane::bench::Check(
            torvane::ReadSectors(sectorsPerRequest, source, buffer, lba, 512, &read),
            "ReadSectors");
        benchmark::DoNotOptimize(buffer.data());
        lba += sectorsPerRequest;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_RawPread(benchmark::State& state) {
    const int fd = ::open(ScratchImage().c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("cannot open the scratch image");
        return;
    }
    const auto request = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> buffer(request);
    uint64_t offset = 0;
    for (auto _ : state) {
        if (offset + request > kImageBytes)
            offset = 0;
        // The same 64 KiB pieces the gate issues.
        for (size_t done = 0; done < request; done += 65536) {
            // Both registered sizes are multiples of 65536, so a 1 MiB request becomes 16 full
            // pieces; the minimum matters only for other sizes.
            const size_t piece = std::min<size_t>(65536, request - done);
            benchmark::DoNotOptimize(
                ::pread(fd, buffer.data() + done, piece, static_cast<off_t>(offset + done)));
        }
        offset += request;
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_ReadSectors)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_RawPread)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace
