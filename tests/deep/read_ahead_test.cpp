// The sweep's reader thread: pieces come back in the order asked for with the bytes a plain read
// gives, also after pending pieces are dropped while reads are under way, at the end of the
// source and over unreadable sectors.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "deep/read_ahead.h"
#include "disk/sector_source.h"

namespace torvane {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint64_t kSectors = 256;
constexpr uint64_t kBadSector = 200;

std::vector<uint8_t> NumberedSectors() {
    std::vector<uint8_t> bytes(kSectors * kSector);
    for (uint64_t lba = 0; lba < kSectors; ++lba) {
        for (uint32_t i = 0; i < kSector; ++i)
            bytes[lba * kSector + i] = static_cast<uint8_t>(lba * 7 + i);
    }
    return bytes;
}

// A memory device that takes a little while for every read, so that reads are still under way
// when the sweep drops the pieces asked for.
class SlowDevice final : public SectorDevice {
  public:
    SlowDevice() : inner_(NumberedSectors()) { inner_.AddBadRange(kBadSector * kSector, 1); }
    ErrorCode ReadAt(uint64_t offset, std::span<uint8_t> buffer, size_t* got) override {
        std::this_thread::sleep_for(std::chrono::microseconds(30));
        return inner_.ReadAt(offset, buffer, got);
    }

  private:
    MemorySectorDevice inner_;
};

SectorSource Source(std::unique_ptr<SectorDevice> device) {
    SectorSource source;
    source.device = std::move(device);
    source.sectorCount = kSectors;
    return source;
}

struct Asked {
    uint64_t lba;
    uint64_t count;
};

TEST(ReadAheadTest, PiecesMatchPlainReadsAcrossDropsEndsAndBadSectors) {
    SectorSource slow = Source(std::make_unique<SlowDevice>());
    SectorSource plain = Source(std::make_unique<SlowDevice>());
    constexpr uint64_t kPieceSectors = 4;
    std::mt19937 random(7);
    for (const size_t slots : {2u, 3u, 8u}) {
        SCOPED_TRACE(slots);
        ReadAhead reader(slow, kSector, kPieceSectors * kSector, slots);
        std::deque<Asked> asked;
        uint64_t next = 0;
        for (int step = 0; step < 400; ++step) {
            const unsigned action = random() % 10;
            if (action < 5 && reader.CanRequest()) {
                // Some pieces run past the end of the source or over the unreadable sector.
                const uint64_t count = 1 + random() % kPieceSectors;
                reader.Request(next, count);
                asked.push_back({next, count});
                next = (next + count) % (kSectors + 2);
            } else if (action < 9 && !asked.empty()) {
                const Asked want = asked.front();
                asked.pop_front();
                const ReadPiece piece = reader.Take();
                std::vector<uint8_t> expected(kPieceSectors * kSector);
                uint64_t got = 0;
                const ErrorCode error =
                    ReadSectors(want.count, plain, expected, want.lba, kSector, &got);
                EXPECT_EQ(piece.lba, want.lba);
                EXPECT_EQ(piece.count, want.count);
                EXPECT_EQ(piece.error, error);
                ASSERT_EQ(piece.bytes.size(), got * kSector);
                EXPECT_TRUE(std::equal(piece.bytes.begin(), piece.bytes.end(), expected.begin()))
                    << "piece at " << want.lba;
                reader.Release();
            } else {
                reader.DropPending();
                asked.clear();
                EXPECT_EQ(reader.Pending(), 0u);
                next = random() % kSectors;
            }
            EXPECT_EQ(reader.Pending(), asked.size());
        }
    }
}

TEST(ReadAheadTest, FewPiecesAskedForStillArrive) {
    // Less than half the ring asked for does not wake a sleeping reader by itself: taking the
    // piece must.
    SectorSource source = Source(std::make_unique<SlowDevice>());
    ReadAhead reader(source, kSector, 8 * kSector, 8);
    for (uint64_t lba = 0; lba < 40; lba += 8) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the reader falls asleep
        reader.Request(lba, 8);
        const ReadPiece piece = reader.Take();
        ASSERT_EQ(piece.bytes.size(), 8 * kSector);
        EXPECT_EQ(piece.bytes[0], static_cast<uint8_t>(lba * 7));
        reader.Release();
    }
}

}  // namespace
}  // namespace torvane
