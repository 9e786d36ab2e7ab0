#include "deep/deep_sweep.h"

#include <algorithm>
#include <climits>
#include <deque>

#include "deep/read_ahead.h"

namespace torvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kEstimateInterval = std::chrono::milliseconds(5000);
// Pieces the reader may hold ahead of the one being examined, plus that one: 512 KiB in all,
// enough that a sleeping reader is woken once for every four pieces rather than for each.
constexpr size_t kReadSlots = 8;

// One piece asked for: the area it belongs to and where in that area it starts.
struct PlannedPiece {
    uint64_t extentStart = 0;
    uint64_t extentLength = 0;
    uint64_t extentDone = 0;
    uint64_t sectors = 0;
};

// Works out the pieces ahead of the sweep, area after area, as long as no carved file makes the
// sweep jump; after a jump it starts again from the sweep's own position.
class PiecePlanner {
  public:
    PiecePlanner(const SweepAreas& areas, uint64_t pieceSectors)
        : areas_(areas), pieceSectors_(pieceSectors) {}

    void Restart(const SweepState& at) {
        start_ = at.extentStart, length_ = at.extentLength, done_ = at.extentDone;
        finished_ = false;
    }

    // The next piece, or none at the end of the last area.
    std::optional<PlannedPiece> Next() {
        while (!finished_ && done_ >= length_) {
            const SweepArea area = areas_.Next(start_ + length_);
            if (area.length == 0) {
                finished_ = true;
                break;
            }
            start_ = area.start, length_ = area.length, done_ = 0;
        }
        if (finished_)
            return std::nullopt;
        const PlannedPiece piece{start_, length_, done_, std::min(pieceSectors_, length_ - done_)};
        done_ += piece.sectors;
        return piece;
    }

  private:
    const SweepAreas& areas_;
    const uint64_t pieceSectors_;
    uint64_t start_ = 0, length_ = 0, done_ = 0;
    bool finished_ = false;
};

int SecondsLeft(const SweepState& state, uint64_t total, uint64_t sectorsAtStart,
                int bytesPerSector, Clock::time_point scanStart) {
    const auto elapsed = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - scanStart).count());
    // Only this run's sectors tell the speed: a resumed scan swept the others before.
    const uint64_t swept = state.sectorsDone - std::min(state.sectorsDone, sectorsAtStart);
    uint64_t speed = elapsed > 0 ? swept * static_cast<uint64_t>(bytesPerSector) / elapsed : 0;
    speed = std::max<uint64_t>(speed, 1);
    const uint64_t left = total > state.sectorsDone ? total - state.sectorsDone : 0;
    const uint64_t seconds = left * static_cast<uint64_t>(bytesPerSector) / speed;
    return static_cast<int>(std::min<uint64_t>(seconds, INT_MAX));
}

}  // namespace

ErrorCode RunDeepSweep(const SweepSetup& setup, SweepState* state) {
    const SweepAreas& areas = *setup.areas;
    const int bps = setup.bytesPerSector;
    const uint64_t pieceSectors =
        std::max<uint64_t>(1, kReadPieceBytes / static_cast<uint64_t>(bps));
    const uint64_t total = areas.Total();

    SweepState& st = *state;
    st = SweepState{};
    if (setup.resumeAt) {
        st = *setup.resumeAt;
    } else {
        const SweepArea first = areas.Next(0);
        st.extentStart = first.start, st.extentLength = first.length;
    }
    const uint64_t sectorsAtStart = st.sectorsDone;
    const auto itemCount = [&] { return setup.itemCount ? setup.itemCount() : 0; };
    st.itemsFound = itemCount();

    Clock::time_point lastCheckpoint = Clock::now();
    Clock::duration checkpointGap = setup.checkpointInterval;
    auto takeCheckpoint = [&]() -> ErrorCode {
        if (!setup.checkpoint)
            return err::kSuccess;
        const Clock::time_point began = Clock::now();
        const ErrorCode code = setup.checkpoint(st);
        lastCheckpoint = Clock::now();
        // A zero interval asks for a checkpoint after every piece (the checkpoint tests);
        // otherwise the sweep spends at most about a twentieth of its time on checkpoints.
        if (setup.checkpointInterval.count() != 0) {
            checkpointGap =
                std::max<Clock::duration>(setup.checkpointInterval, (lastCheckpoint - began) * 20);
        }
        return code;
    };
    if (const ErrorCode code = takeCheckpoint())
        return code;

    SweepCounters counters;
    counters.sectorsTotal = total;
    int secondsLeft = -1;
    Clock::time_point lastEstimate = Clock::now();

    ReadAhead reader(*setup.pieceSource, static_cast<uint32_t>(bps),
                     static_cast<size_t>(pieceSectors) * static_cast<size_t>(bps), kReadSlots);
    PiecePlanner planner(areas, pieceSectors);
    planner.Restart(st);
    std::deque<PlannedPiece> planned;
    auto refill = [&] {
        while (reader.CanRequest()) {
            const std::optional<PlannedPiece> piece = planner.Next();
            if (!piece)
                break;
            planned.push_back(*piece);
            reader.Request(setup.partitionStart + piece->extentStart + piece->extentDone,
                           piece->sectors);
        }
    };
    refill();

    while (!planned.empty()) {
        const PlannedPiece piece = planned.front();
        planned.pop_front();
        const ReadPiece read = reader.Take();
        st.extentStart = piece.extentStart, st.extentLength = piece.extentLength;
        st.extentDone = piece.extentDone;
        const uint64_t remaining = st.extentLength - st.extentDone;
        if (setup.carveGate != nullptr)
            setup.carveGate->Limit(st.sectorsDone);

        counters.sectorsDone = st.sectorsDone;
        counters.filesFound = st.itemsFound;
        counters.secondsLeft = static_cast<uint64_t>(static_cast<int64_t>(secondsLeft));
        // Reads past the end of a source that shrank fail like unreadable sectors: skipped, the
        // sweep would end as if it had seen everything.
        if (read.bytes.size() < piece.sectors * static_cast<uint64_t>(bps) && setup.sourceCheck) {
            if (const ErrorCode code = setup.sourceCheck()) {
                reader.Release();
                return code;
            }
        }
        DispatchOutcome outcome;
        outcome.examined = piece.sectors;
        // An unreadable piece is skipped; of a partly read one, the sectors that arrived count.
        if (!read.bytes.empty()) {
            outcome =
                DispatchPiece(setup.parts, read.bytes, piece.sectors, read.lba, bps, &counters);
        }
        reader.Release();

        if (outcome.result != err::kSuccess) {
            // Cancelled while a file was measured: the sweep stops at that sector, so a resumed
            // scan looks at it again.
            st.extentDone += outcome.examined;
            st.sectorsDone += std::min(outcome.examined, remaining);
            st.itemsFound = itemCount();
            return outcome.result;
        }
        const uint64_t advance = piece.sectors + outcome.overrun;
        st.extentDone += advance;
        st.sectorsDone += std::min(advance, remaining);
        if (outcome.overrun > 0) {
            // The pieces read ahead lie inside the carved file: read on from behind it.
            reader.DropPending();
            planned.clear();
            planner.Restart(st);
        }

        const Clock::time_point now = Clock::now();
        if (setup.scale == 90 && now - lastEstimate >= kEstimateInterval) {
            secondsLeft = SecondsLeft(st, total, sectorsAtStart, bps, setup.scanStart);
            lastEstimate = now;
        }
        st.itemsFound = itemCount();
        if (now - lastCheckpoint >= checkpointGap) {
            // Sweeping on would only find what could not be kept.
            if (const ErrorCode code = takeCheckpoint())
                return code;
        }
        if (setup.progress != nullptr) {
            const uint64_t shown = total > 0 ? std::min(st.sectorsDone, total) * 100 / total : 100;
            if (const int stop =
                    setup.progress(setup.user, static_cast<int>(shown) + 10, setup.scale,
                                   secondsLeft, st.sectorsDone, total, st.itemsFound, 0)) {
                return stop;
            }
        }
        refill();
    }

    // The end: nothing is left to sweep, which a resumed scan recognises by the length 0.
    st.extentStart += st.extentLength;
    st.extentLength = 0;
    st.extentDone = 0;
    st.itemsFound = itemCount();
    return err::kSuccess;
}

}  // namespace torvane
