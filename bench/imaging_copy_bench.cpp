// Image writing speed against `dd bs=64K` of the same source, in the same run, for the plain
// copy and for the rescue copy (which also keeps its map).
//
//   build/bench/torvane_imaging_bench
// Copies a 1 GiB scratch file (made once in $TMPDIR and read once so that it is page-cached)
// to a fresh target file in the same folder, once with dd and once with the image writer per
// iteration, alternating, so both meet the same cache and writeback state. Reports the speed of
// both and their ratio (torvane / dd); the writer should reach at least 0.8, the rescue copy 0.9.
// The rescue copy flushes the image before each map save (its map must never call data copied
// that a crash could lose), so its yardstick is dd conv=fsync, which flushes its target too.
// The scratch file is read buffered, in the rescue copy's pieces for buffered reads; on a block
// device it reads with O_DIRECT in larger pieces (measure that by hand: see README).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image_writer.h"
#include "imaging/rescue_copy.h"
#include "imaging/rescue_map.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSourceBytes = 1ULL << 30;

const fs::path& ScratchSource() {
    static const fs::path path = [] {
        const fs::path file = fs::temp_directory_path() / "torvane-bench-imaging-1g.img";
        std::error_code ec;
        if (fs::file_size(file, ec) != kSourceBytes) {
            std::vector<uint8_t> chunk(1 << 20);
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            for (uint64_t done = 0; fd >= 0 && done < kSourceBytes; done += chunk.size()) {
                for (size_t i = 0; i < chunk.size(); i += 8)
                    chunk[i] = static_cast<uint8_t>((done >> 20) + i);
                if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                    break;
            }
            if (fd >= 0)
                ::close(fd);
        }
        // Read it once so that both copies start from the page cache.
        std::vector<char> buffer(1 << 20);
        const int fd = ::open(file.c_str(), O_RDONLY);
        while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
        return file;
    }();
    return path;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// dd with a fixed argument list, no shell. False when it could not run or failed.
bool RunDd(const fs::path& source, const fs::path& target, bool fsync) {
    const std::string in = "if=" + source.string();
    const std::string out = "of=" + target.string();
    std::vector<char*> argv = {const_cast<char*>("dd"),
                               const_cast<char*>(in.c_str()),
                               const_cast<char*>(out.c_str()),
                               const_cast<char*>("bs=64K"),
                               const_cast<char*>("status=none"),
                               nullptr,
                               nullptr};
    if (fsync)
        argv[argv.size() - 2] = const_cast<char*>("conv=fsync");
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/usr/bin/dd", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunWriter(const fs::path& source, const fs::path& target) {
    torvane::ImageWriter writer;
    writer.progress = [](void*, int, uint64_t, uint64_t, int32_t) { return 0; };
    return torvane::OpenImageWriterOnDevice(&writer, target, source, 0, 0, nullptr) == 0 &&
           torvane::CopyImage(&writer) == 0;
}

// The rescue copy as `image --rescue` runs it: a sized sparse target and a map beside it.
bool RunRescue(const fs::path& source, const fs::path& target) {
    std::unique_ptr<torvane::SectorDevice> device;
    bool direct = false;
    if (torvane::OpenRescueSource(source, &device, &direct) != 0)
        return false;
    torvane::RescueOptions options;
    options.pieceBytes = direct ? torvane::kDirectPieceBytes : torvane::kBufferedPieceBytes;
    const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kSourceBytes)) != 0)
        return false;
    torvane::RescueMap map(kSourceBytes);
    fs::path mapPath = target;
    mapPath += ".map";
    const bool done =
        torvane::RunRescueCopy(*device, 0, fd, &map, mapPath, torvane::RescueOptions(), {}) == 0;
    ::close(fd);
    fs::remove(mapPath);
    return done && map.BytesWith(torvane::AreaStatus::kFinished) == kSourceBytes;
}

using CopyRun = bool (*)(const fs::path&, const fs::path&);

void CopyAgainstDd(benchmark::State& state, CopyRun run, bool ddFsync) {
    const fs::path& source = ScratchSource();
    const fs::path target = source.parent_path() / "torvane-bench-imaging-target.img";
    double ddSeconds = 0;
    double writerSeconds = 0;
    for (auto _ : state) {
        fs::remove(target);
        auto start = std::chrono::steady_clock::now();
        if (!RunDd(source, target, ddFsync)) {
            state.SkipWithError("dd failed");
            break;
        }
        ddSeconds += Seconds(start);

        fs::remove(target);
        start = std::chrono::steady_clock::now();
        if (!run(source, target)) {
            state.SkipWithError("the image writer failed");
            break;
        }
        const double elapsed = Seconds(start);
        writerSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    fs::remove(target);
    const double bytes =
        static_cast<double>(kSourceBytes) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (ddSeconds > 0 && writerSeconds > 0) {
        state.counters["dd_MiB/s"] = bytes / ddSeconds / (1 << 20);
        state.counters["torvane_MiB/s"] = bytes / writerSeconds / (1 << 20);
        state.counters["ratio"] = ddSeconds / writerSeconds;
    }
}
void BM_ImageWriterAgainstDd(benchmark::State& state) {
    CopyAgainstDd(state, RunWriter, false);
}
void BM_RescueCopyAgainstDd(benchmark::State& state) {
    CopyAgainstDd(state, RunRescue, true);
}
BENCHMARK(BM_ImageWriterAgainstDd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescueCopyAgainstDd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
