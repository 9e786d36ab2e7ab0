// The miss path of carving: every sector of a deep scan that holds no file start goes through
// IdentifyAndMeasure, and every sector a length rule passes over through IsBoundarySector.
//
//   build/bench/torvane_signature_bench [--benchmark_filter=...]
// Sectors of random data, zeros and English text broken by control bytes, 16 MiB of each,
// walked 64 KiB at a time; throughput is in bytes of sectors examined.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "disk/sector_source.h"
#include "signature/carve_context.h"
#include "signature/signature.h"

namespace {

// Times two signature tests over three kinds of content. Data builds each content once and keeps
// it, MemorySource opens a sector source for it, and the two loops hand it over sector by sector,
// 64 KiB per iteration, wrapping at the end of the data. CarveContext is one shared instance, so
// both benchmarks reset it before their loop. Their counters add up the positive answers over the
// whole run, which shows how far it stayed on the miss path.
constexpr size_t kSectorSize = 512;
constexpr size_t kDataBytes = 16 << 20;
constexpr size_t kPieceBytes = 64 << 10;

// The values index the static array in Data and also travel as the benchmark argument, so another
// content needs another array slot.
enum Content { kRandom, kZeros, kText };

const std::vector<uint8_t>& Data(Content content) {
    static std::vector<uint8_t> data[3];
    std::vector<uint8_t>& bytes = data[content];
    if (!bytes.empty())
        return bytes;
    bytes.resize(kDataBytes);
    if (content == kRandom) {
        std::mt19937_64 random(2024);
        for (size_t i = 0; i < bytes.size(); i += 8) {
            const uint64_t value = random();
            for (size_t b = 0; b < 8; ++b)
                bytes[i + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    } else if (content == kText) {
        constexpr std::string_view kLines =
            "Recovery of lost photos begins with reading every sector of the card. "
            "Mary kept the originals; Robert printed a few. The quick brown fox jumps over "
            "the lazy dog, again and again, 1234567890.\n";
        // A control byte every 50 bytes: the sectors look like text to every first-byte test
        // but are no text file, so they stay misses (whole text sectors are carved as text).
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] =
                i % 50 == 49 ? 0x01 : static_cast<uint8_t>(kLines[(i * 7 / 5) % kLines.size()]);
    }
    return bytes;
}

torvane::SectorSource MemorySource(const std::vector<uint8_t>& bytes) {
    torvane::SectorSource source;
    torvane::OpenMemorySource(std::make_unique<torvane::MemorySectorDevice>(bytes), bytes.size(),
                              &source);
    return source;
}

void BM_IdentifyMiss(benchmark::State& state) {
    const auto content = static_cast<Content>(state.range(0));
    const std::vector<uint8_t>& data = Data(content);
    torvane::SectorSource source = MemorySource(data);
    const auto context = std::make_unique<torvane::CarveContext>();
    std::string name;
    int type = 0;
    uint64_t length = 0;
    size_t offset = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        if (offset + kPieceBytes > data.size())
            offset = 0;
        for (size_t at = offset; at < offset + kPieceBytes; at += kSectorSize) {
            const auto sector = std::span(data).subspan(at, kSectorSize);
            const uint64_t lba = at / kSectorSize;
            hits += torvane::IdentifyAndMeasure(*context, kSectorSize, source, sector, lba, lba,
                                                32768, 0, 0, &name, &type, &length) == 0;
        }
        offset += kPieceBytes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPieceBytes);
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_BoundaryMiss(benchmark::State& state) {
    const auto content = static_cast<Content>(state.range(0));
    const std::vector<uint8_t>& data = Data(content);
    torvane::SectorSource source = MemorySource(data);
    const auto context = std::make_unique<torvane::CarveContext>();
    context->source = &source;
    size_t offset = 0;
    int64_t boundaries = 0;
    for (auto _ : state) {
        if (offset + kPieceBytes > data.size())
            offset = 0;
        for (size_t at = offset; at < offset + kPieceBytes; at += kSectorSize) {
            context->currentLba = at / kSectorSize;
            boundaries +=
                torvane::IsBoundarySector(*context, std::span(data).subspan(at, kSectorSize));
        }
        offset += kPieceBytes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPieceBytes);
    state.counters["boundaries"] = static_cast<double>(boundaries);
}

void ContentArguments(benchmark::internal::Benchmark* b) {
    b->ArgName("random_zeros_text")->Arg(kRandom)->Arg(kZeros)->Arg(kText);
}

BENCHMARK(BM_IdentifyMiss)->Apply(ContentArguments);
BENCHMARK(BM_BoundaryMiss)->Apply(ContentArguments);

}  // namespace
