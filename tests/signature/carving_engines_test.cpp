// Two carving engines in one process, each over a disk of its own: taking turns with the other
// engine, even in the middle of a measurement, changes nothing that either finds or reports.
// The disks hold transport streams at overlapping sectors and AVCHD streams whose packets are
// told apart by the stream modes, so an engine that saw the other's streams or modes would
// find different files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "results/scan_log_registry.h"
#include "samples/sample_files.h"
#include "signature/file_type_recovery.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadSample;
using testing::SyntheticImage;
using testing::TempDir;

constexpr uint32_t kSector = 512;
constexpr uint16_t kLetter = 1001;
constexpr int kDeepScale = 90;

void PutSample(SyntheticImage& disk, uint64_t lba, std::string_view file) {
    disk.Put(lba * kSector, ReadSample(file));
}

// An AVCHD packet at the start of sector `lba`. Its time stamp is zero where a stream starts;
// inside a stream (MTS mode on) a packet with another time stamp is no new file.
void PutAvchdPacket(SyntheticImage& disk, uint64_t lba, uint32_t timeStamp) {
    disk.PutLe32(lba * kSector, timeStamp);
    disk.Put(lba * kSector + 8, std::vector<uint8_t>{0, 0, 0xB0, 0x11, 0, 0, 0xC1, 0});
}

// A transport stream at 16, a compound document, then an AVCHD packet with a time stamp
// standing alone (a stream's start for an engine whose MTS mode is off), ended by a WAVE file.
SyntheticImage DiskA() {
    SyntheticImage disk(130 * kSector);
    PutSample(disk, 16, "clip.ts");
    PutSample(disk, 40, "document.doc");
    PutAvchdPacket(disk, 100, 0x04030201);
    PutSample(disk, 110, "sound.wav");
    return disk;
}

// A transport stream starting inside disk A's (at 20), an MPEG stream ended by a workbook, and
// an AVCHD stream reaching the disk's end that leaves MTS mode on.
SyntheticImage DiskB() {
    SyntheticImage disk(90 * kSector);
    PutSample(disk, 20, "clip.ts");
    PutSample(disk, 40, "clip.mpeg");
    PutSample(disk, 48, "workbook.xls");
    PutAvchdPacket(disk, 80, 0);
    for (uint64_t lba = 81; lba < 90; ++lba)
        PutAvchdPacket(disk, lba, static_cast<uint32_t>(lba));
    return disk;
}

struct Found {
    std::string name;
    uint64_t size;
    uint64_t sector;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* out) {
    *out << f.name << " (" << f.size << " bytes at " << f.sector << ")";
}

struct ProgressReport {
    int progress;
    int scale;
    uint64_t done;
    uint64_t total;
    uint64_t found;
    bool operator==(const ProgressReport&) const = default;
};

void PrintTo(const ProgressReport& r, std::ostream* out) {
    *out << r.progress << "/" << r.scale << " " << r.done << " of " << r.total << ", " << r.found
         << " found";
}

// One carving engine with a scan log of its own, handed the sectors of its disk as the deep
// sweep hands them: one after the other, moving on by the engine's skip after a hit.
class Carving {
  public:
    Carving(const fs::path& logRoot, SyntheticImage disk)
        : disk_(std::move(disk)),
          registry_(logRoot),
          engine_(registry_),
          source_(disk_.ToSource()) {
        EXPECT_EQ(registry_.StartNewLogFolder(), 0);
        EXPECT_EQ(engine_.OpenSource(disk_.ToSource(), 0, SectorCount(), kLetter), 0);
        EXPECT_EQ(engine_.SetCallbacks(RecordProgress, nullptr, this, kDeepScale), 0);
    }

    uint64_t SectorCount() const { return disk_.size() / kSector; }

    void SweepTo(uint64_t end) {
        end = std::min(end, SectorCount());
        while (next_ < end) {
            uint64_t skip = 1;
            const ErrorCode code = engine_.CarveAt(kSector, disk_.Sector(next_), next_, next_,
                                                   SectorCount(), 0, source_, &skip, &found_);
            EXPECT_TRUE(code == err::kSuccess || code == err::kInvalidParameter)
                << code << " at " << next_;
            next_ += skip;
        }
    }
    void SweepAll() { SweepTo(SectorCount()); }

    std::vector<Found> Files() {
        std::vector<FoundFile> files;
        EXPECT_EQ(engine_.ListChildren(nullptr, 0, &files), 0);
        std::vector<Found> out;
        for (const FoundFile& f : files)
            out.push_back({std::string(f.Name()), f.size, f.entrySector});
        return out;
    }
    const std::vector<ProgressReport>& Reports() const { return reports_; }

    // Runs once, inside the engine's first progress report (in the middle of a length scan).
    std::function<void()> duringFirstReport;

  private:
    static int RecordProgress(void* user, int progress, int scale, int, uint64_t done,
                              uint64_t total, uint64_t found, int) {
        auto* self = static_cast<Carving*>(user);
        self->reports_.push_back({progress, scale, done, total, found});
        if (self->reports_.size() == 1 && self->duringFirstReport)
            self->duringFirstReport();
        return 0;
    }

    SyntheticImage disk_;
    ScanLogRegistry registry_;
    CFileTypeRecovery engine_;
    SectorSource source_;
    uint64_t next_ = 0;
    uint64_t found_ = 0;
    std::vector<ProgressReport> reports_;
};

bool HasFile(const std::vector<Found>& files, std::string_view name) {
    return std::any_of(files.begin(), files.end(),
                       [name](const Found& f) { return f.name == name; });
}

class CarvingEngines : public ::testing::Test {
  protected:
    CarvingEngines() {
        Carving a(temp_ / "alone-a", DiskA());
        a.SweepAll();
        aloneA_ = a.Files();
        aloneReportsA_ = a.Reports();
        Carving b(temp_ / "alone-b", DiskB());
        b.SweepAll();
        aloneB_ = b.Files();
        aloneReportsB_ = b.Reports();
    }

    void ExpectAsAlone(Carving& a, Carving& b) {
        EXPECT_EQ(a.Files(), aloneA_);
        EXPECT_EQ(b.Files(), aloneB_);
        EXPECT_EQ(a.Reports(), aloneReportsA_);
        EXPECT_EQ(b.Reports(), aloneReportsB_);
    }

    TempDir temp_;
    std::vector<Found> aloneA_, aloneB_;
    std::vector<ProgressReport> aloneReportsA_, aloneReportsB_;
};

TEST_F(CarvingEngines, EachAloneFindsItsStreams) {
    for (std::string_view name : {"16.ts", "40.doc", "100.mts", "110.wav"})
        EXPECT_TRUE(HasFile(aloneA_, name)) << name;
    for (std::string_view name : {"20.ts", "40.mpeg", "48.xls", "80.mts"})
        EXPECT_TRUE(HasFile(aloneB_, name)) << name;
    // The stream at 80 runs over its packets to the disk's end: they are no new streams.
    EXPECT_FALSE(HasFile(aloneB_, "81.mts"));
    EXPECT_FALSE(aloneReportsA_.empty());
    EXPECT_FALSE(aloneReportsB_.empty());
}

TEST_F(CarvingEngines, TakingTurnsFindsAndReportsWhatEachFindsAlone) {
    Carving a(temp_ / "a", DiskA());
    Carving b(temp_ / "b", DiskB());
    // A has measured its transport stream; B's starts inside it and leaves MTS mode on just
    // before A comes to its lone AVCHD packet.
    a.SweepTo(100);
    b.SweepAll();
    a.SweepAll();
    ExpectAsAlone(a, b);
}

TEST_F(CarvingEngines, CarvingInsideTheOtherOnesMeasurementChangesNeither) {
    Carving a(temp_ / "a", DiskA());
    Carving b(temp_ / "b", DiskB());
    // A's first report comes while it scans its transport stream, with a chunk read into its
    // buffer; B then measures its own stream, MPEG stream and workbook before A goes on.
    a.duringFirstReport = [&b] { b.SweepTo(75); };
    a.SweepAll();
    b.SweepAll();
    ExpectAsAlone(a, b);
}

}  // namespace
}  // namespace torvane
