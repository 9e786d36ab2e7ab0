// Memory and time of a type search after a deep scan that carved 1,000,000 files.
//
//   build/bench/torvane_search_bench [WORK_FOLDER]
//
// Builds a 1 GiB raw image in WORK_FOLDER (default: the system's temporary folder) with a tiny
// GIF picture (43 bytes, measured by its trailer) in every second 512-byte sector of its first
// 2,000,000 and random filler in the sectors between and after them, so that the deep scan
// carves 1,000,000 separate files. Then it reports
//   - the peak resident memory of `torvane-cli list --deep --json IMAGE > /dev/null`, the
//     "Maximum resident set size" of /usr/bin/time -v (target: under 100 MiB);
//   - in this process, the time of the deep scan's sweep, of the type search by reference after
//     it, of reading every found record back in pieces, and of the copying FindByType (target:
//     the search by reference no longer than the sweep).
// Each run gets a scan-log root of its own below the work folder (for the command through
// XDG_DATA_HOME); the image and the logs are removed at the end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "deep/engine_factory.h"
#include "engine/found_refs.h"
#include "results/scan_log_registry.h"
#include "results/type_selection.h"

#ifndef TORVANE_CLI
#error "TORVANE_CLI is set by bench/search.cmake"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kImageBytes = 1ULL << 30;
constexpr uint64_t kSectorBytes = 512;
constexpr uint64_t kPlantedFiles = 1'000'000;
constexpr size_t kPieceRefs = 4096;

// A 1 x 1 GIF89a picture as ImageMagick writes it: header, palette, one image, trailer.
constexpr unsigned char kTinyGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool WriteImage(const fs::path& path) {
    // Filler: 64 sectors of random bytes, cycled.
    std::mt19937_64 random(7);
    std::vector<unsigned char> filler(64 * kSectorBytes);
    for (unsigned char& byte : filler)
        byte = static_cast<unsigned char>(random());
    std::vector<unsigned char> sector(kSectorBytes, 0);
    std::memcpy(sector.data(), kTinyGif, sizeof kTinyGif);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<unsigned char> chunk;
    chunk.reserve(1 << 20);
    const uint64_t sectors = kImageBytes / kSectorBytes;
    for (uint64_t s = 0; s < sectors && out; ++s) {
        const unsigned char* from = s % 2 == 0 && s / 2 < kPlantedFiles
                                        ? sector.data()
                                        : filler.data() + (s * 13 % 64) * kSectorBytes;
        chunk.insert(chunk.end(), from, from + kSectorBytes);
        if (chunk.size() == chunk.capacity()) {
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    out.write(reinterpret_cast<const char*>(chunk.data()),
              static_cast<std::streamsize>(chunk.size()));
    return static_cast<bool>(out);
}

// Runs `/usr/bin/time -v torvane-cli list --deep --json IMAGE > /dev/null` with XDG_DATA_HOME
// set to `dataHome`; the peak in KiB, or -1.
long PeakOfList(const fs::path& image, const fs::path& dataHome, const fs::path& report) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back("XDG_DATA_HOME=" + dataHome.string());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string time = "/usr/bin/time", verbose = "-v", cli = TORVANE_CLI, list = "list",
                deep = "--deep", json = "--json", source = image.string();
    char* argv[] = {time.data(), verbose.data(), cli.data(),    list.data(),
                    deep.data(), json.data(),    source.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawn(&pid, time.c_str(), &actions, nullptr, argv, envp.data()) == 0 &&
                     ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ran)
        return -1;
    std::ifstream in(report);
    const std::string key = "Maximum resident set size (kbytes):";
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(key);
        if (at != std::string::npos)
            return std::strtol(line.c_str() + at + key.size(), nullptr, 10);
    }
    return -1;
}

int Run(const fs::path& work) {
    const fs::path image = work / "search-bench.img";
    std::printf("writing %s: 1 GiB, %llu GIF files in every second sector\n", image.c_str(),
                static_cast<unsigned long long>(kPlantedFiles));
    if (!WriteImage(image)) {
        std::fprintf(stderr, "cannot write %s\n", image.c_str());
        return 1;
    }

    const long peak = PeakOfList(image, work / "xdg", work / "time.txt");
    if (peak < 0) {
        std::fprintf(stderr, "torvane-cli list --deep --json failed; see %s\n",
                     (work / "time.txt").c_str());
        return 1;
    }
    std::printf(
        "peak RSS of `torvane-cli list --deep --json IMAGE > /dev/null`: %.1f MiB "
        "(target: under 100 MiB)\n",
        static_cast<double>(peak) / 1024.0);

    torvane::ScanLogRegistry registry(work / "ScanLog");
    torvane::EngineRequest request;
    request.professional = true;
    request.registry = &registry;
    torvane::EngineOutcome outcome;
    const std::unique_ptr<torvane::IFileRecoveryParse> engine =
        torvane::CreateEngineForImage(image, 1001, request, &outcome);
    torvane::IFoundRefSearch* search = torvane::FoundRefSearchOf(engine.get());
    if (!engine || outcome.openError != 0 || search == nullptr) {
        std::fprintf(stderr, "no deep engine for the image\n");
        return 1;
    }
    Clock::time_point start = Clock::now();
    if (engine->Scan("") != 0) {
        std::fprintf(stderr, "the deep scan failed\n");
        return 1;
    }
    const double sweep = SecondsSince(start);
    std::printf("sweep: %.2f s, %llu items in the logs\n", sweep,
                static_cast<unsigned long long>(engine->GetItemCount()));

    const std::string filter = torvane::BuildTypeFilter({}) + "|*.other";
    torvane::FoundRefs refs;
    start = Clock::now();
    if (search->FindRefsByType(filter, &refs) != 0) {
        std::fprintf(stderr, "the search by reference failed\n");
        return 1;
    }
    const double found = SecondsSince(start);
    if (refs.size() != kPlantedFiles) {
        std::fprintf(stderr, "the search found %zu files where %llu were planted\n", refs.size(),
                     static_cast<unsigned long long>(kPlantedFiles));
        return 1;
    }
    start = Clock::now();
    refs.OrderByType();
    std::vector<torvane::FoundFile> piece;
    uint64_t bytes = 0;
    for (size_t first = 0; first < refs.size(); first += kPieceRefs) {
        if (torvane::ReadFoundPiece(*search, refs, first, kPieceRefs, &piece) != 0) {
            std::fprintf(stderr, "reading the found records failed at %zu\n", first);
            return 1;
        }
        for (const torvane::FoundFile& record : piece)
            bytes += record.size;
    }
    const double read = SecondsSince(start);
    std::printf(
        "search by reference: %.2f s for %zu files (%.2f of the sweep; target: at most "
        "1); grouping and reading them back in pieces of %zu: %.2f s (%llu bytes)\n",
        found, refs.size(), found / sweep, kPieceRefs, read,
        static_cast<unsigned long long>(bytes));
    refs.Clear();

    std::vector<torvane::FoundFile> copies;
    start = Clock::now();
    if (engine->FindByType(filter, &copies) != 0) {
        std::fprintf(stderr, "the copying search failed\n");
        return 1;
    }
    std::printf("copying FindByType: %.2f s for %zu files\n", SecondsSince(start), copies.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    std::error_code error;
    const fs::path work = base / ("torvane-search-bench-" + std::to_string(::getpid()));
    fs::create_directories(work, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", work.c_str(), error.message().c_str());
        return 1;
    }
    const int status = Run(work);
    fs::remove_all(work, error);
    return status;
}
