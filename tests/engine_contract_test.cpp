// The engine contract: slot order, the callback conventions and the ext engine that finds nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/callbacks.h"
#include "engine/ext_recovery.h"
#include "engine/recovery_engine.h"
#include "support/synthetic_image.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// The virtual slots are part of the contract: the deep engine and the tools built on it rely on
// their order. With the Itanium C++ ABI a pointer to a virtual member holds 1 + its vtable offset.
template <typename Member>
ptrdiff_t SlotOf(Member member) {
    // A member pointer is larger than one word under this ABI, and only its first word holds the
    // slot. With 8-byte pointers the third function has offset 16, so the word is 17 and (17 - 1)
    // / 8 gives slot 2. The result means nothing for a function that is not virtual.
    ptrdiff_t raw = 0;
    static_assert(sizeof(member) >= sizeof(raw));
    std::memcpy(&raw, &member, sizeof(raw));
    return (raw - 1) / static_cast<ptrdiff_t>(sizeof(void*));
}

TEST(EngineContract, FourteenOperationsOccupyTheirSlotsInOrder) {
    using I = IFileRecoveryParse;
    // Listed in the required order, so each index is the expected slot. OpenImage at slot 0 also
    // means that nothing virtual, not even a destructor, may be declared ahead of it. Inserting or
    // swapping a virtual function shifts the slots after it and fails here.
    const std::vector<ptrdiff_t> slots = {SlotOf(&I::OpenImage),
                                          SlotOf(&I::OpenDisk),
                                          SlotOf(&I::SetCallbacks),
                                          SlotOf(&I::Scan),
                                          SlotOf(&I::ListChildren),
                                          SlotOf(&I::CountFiles),
                                          SlotOf(&I::GetItemCount),
                                          SlotOf(&I::GetFolderPath),
                                          SlotOf(&I::Recover),
                                          SlotOf(&I::NextFreeExtent),
                                          SlotOf(&I::SetFindCallback),
                                          SlotOf(&I::FindByType),
                                          SlotOf(&I::BuildAllocationMap),
                                          SlotOf(&I::ExtractForPreview)};
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], static_cast<ptrdiff_t>(i));
}

// Records every progress call and answers with a chosen value from a chosen call on.
struct Receiver {
    // Counts calls from zero: 0 stops at the first call, 4 at the fifth, and a negative value
    // never stops.
    int stopAtCall = -1;
    int stopValue = RESULT_CANCELLED;
    std::vector<int> progress;
    std::vector<ErrorCode> fileResults;

    // Static, because the callback is a plain function pointer; the receiver travels through
    // `user`, which must point to a live Receiver.
    static int OnProgress(void* user, int value, int scale, int, uint64_t, uint64_t, uint64_t,
                          int) {
        auto* self = static_cast<Receiver*>(user);
        // Multiplies before dividing, since the arithmetic is on whole numbers: 100 * 90 / 100
        // gives 90, whereas 90 / 100 would give 0.
        self->progress.push_back(value * scale / 100);
        return self->Answer();
    }
    static int OnRecover(void* user, int value, int scale, ErrorCode code, const char*) {
        auto* self = static_cast<Receiver*>(user);
        // Keeps only the final report of a file. The scaled value reaches 100 only with a scale of
        // 100, so a smaller scale records nothing here.
        if (value * scale / 100 == 100)
            self->fileResults.push_back(code);
        return 0;
    }
    static int OnPercent(void* user, int value, ErrorCode) {
        static_cast<Receiver*>(user)->progress.push_back(value);
        return static_cast<Receiver*>(user)->Answer();
    }
    // Called after the current call has been recorded, so the size already includes it: with
    // stopAtCall 0 the first call makes it 1, and 1 > 0 stops. Once reached, the stop value is
    // given for all later calls too.
    int Answer() const {
        return stopAtCall >= 0 && static_cast<int>(progress.size()) > stopAtCall ? stopValue : 0;
    }
};

// A minimal engine that reports through EngineCallbacks the way the real engines do: ten steps of
// scanning, and a preview copied in four pieces.
class CountingEngine final : public CFastExtRecovery {
  public:
    ErrorCode SetCallbacks(ProgressCallback p, RecoverCallback r, void* u, int scale) override {
        callbacks_.Set(p, r, u, scale);
        return 0;
    }
    ErrorCode Scan(std::string_view) override {
        for (int step = 1; step <= 10; ++step) {
            ++stepsDone;
            if (const int stop = callbacks_.Progress(step * 10, -1, 0, 0, 0))
                return stop;
        }
        return 0;
    }
    ErrorCode Recover(const FoundFile* item, const std::filesystem::path& target, int) override {
        if (item == nullptr)
            return err::kInvalidParameter;
        return callbacks_.Recovered(100, item->size == 0 ? err::kFileNotFound : err::kSuccess,
                                    target.string());
    }
    ErrorCode ExtractForPreview(const FoundFile*, std::string*, std::span<uint8_t>,
                                size_t* byteCount, PercentCallback callback, void* user) override {
        *byteCount = 0;
        for (int piece = 1; piece <= 4; ++piece) {
            if (const int stop = ReportPercent(callback, user, piece * 25))
                return stop;
            *byteCount += 10;
        }
        return 0;
    }
    int stepsDone = 0;

  private:
    EngineCallbacks callbacks_;
};

TEST(EngineContract, CancelStopsAtOnceAndComesBackUnchanged) {
    struct Case {
        int stopAtCall;
        int stopValue;
        int expectedResult;
        size_t expectedCalls;
    };
    for (const Case& c : {Case{-1, 0, 0, 10}, Case{0, RESULT_CANCELLED, RESULT_CANCELLED, 1},
                          Case{4, RESULT_CANCELLED, RESULT_CANCELLED, 5}, Case{2, 7, 7, 3}}) {
        CountingEngine engine;
        Receiver receiver;
        receiver.stopAtCall = c.stopAtCall;
        receiver.stopValue = c.stopValue;
        IFileRecoveryParse& asInterface = engine;
        ASSERT_EQ(asInterface.SetCallbacks(&Receiver::OnProgress, nullptr, &receiver, 100), 0);
        EXPECT_EQ(asInterface.Scan({}), c.expectedResult);
        EXPECT_EQ(receiver.progress.size(), c.expectedCalls) << "no callbacks after the stop";
        EXPECT_EQ(static_cast<size_t>(engine.stepsDone), c.expectedCalls);
    }
}

TEST(EngineContract, ScaleShrinksTheReportedShareAndRecoverReportsEachFileOnce) {
    CountingEngine engine;
    Receiver receiver;
    ASSERT_EQ(engine.SetCallbacks(&Receiver::OnProgress, &Receiver::OnRecover, &receiver, 90), 0);
    ASSERT_EQ(engine.Scan({}), 0);
    EXPECT_EQ(receiver.progress.back(), 90);

    ASSERT_EQ(engine.SetCallbacks(nullptr, &Receiver::OnRecover, &receiver, 100), 0);
    FoundFile good;
    good.size = 5;
    FoundFile missing;
    EXPECT_EQ(engine.Recover(&good, "/tmp/out/a", 2), 0);
    EXPECT_EQ(engine.Recover(&missing, "/tmp/out/b", 2), 0);
    EXPECT_EQ(receiver.fileResults, (std::vector<ErrorCode>{0, err::kFileNotFound}));

    Receiver previewReceiver;
    previewReceiver.stopAtCall = 1;
    size_t bytes = 0;
    std::string path;
    EXPECT_EQ(
        engine.ExtractForPreview(&good, &path, {}, &bytes, &Receiver::OnPercent, &previewReceiver),
        RESULT_CANCELLED);
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(previewReceiver.progress, (std::vector<int>{25, 50}));
}

TEST(EngineContract, ExtEngineScansToAnEmptyResultWithoutCallingBack) {
    testing::TempDir dir;
    testing::SyntheticImage(512 * 64).WriteTo(dir / "ext.img");
    std::unique_ptr<IFileRecoveryParse> engine = std::make_unique<CFastExtRecovery>();
    Receiver receiver;
    // Would cancel at the very first callback, so an unexpected call shows in the results as well
    // as in the empty lists checked at the end.
    receiver.stopAtCall = 0;
    EXPECT_EQ(engine->OpenImage(dir / "ext.img", 1001), 0);
    EXPECT_EQ(engine->SetCallbacks(&Receiver::OnProgress, &Receiver::OnRecover, &receiver, 100), 0);
    EXPECT_EQ(engine->SetFindCallback(&Receiver::OnPercent, &receiver), 0);
    EXPECT_EQ(engine->Scan({}), 0);
    EXPECT_EQ(engine->GetItemCount(), 0u);

    // The lists and the count start out filled, so the checks prove that the engine clears them
    // and does not merely leave them alone.
    std::vector<FoundFile> listed(3);
    EXPECT_EQ(engine->ListChildren(nullptr, 0, &listed), 0);
    EXPECT_TRUE(listed.empty());
    listed.resize(2);
    EXPECT_EQ(engine->FindByType("*.jpg|*.png", &listed), 0);
    EXPECT_TRUE(listed.empty());
    int count = 5;
    EXPECT_EQ(engine->CountFiles(nullptr, 0, &count), 0);
    EXPECT_EQ(count, 0);
    uint64_t sector = 10, length = 0;
    EXPECT_EQ(engine->NextFreeExtent(&sector, &length), 0);
    EXPECT_EQ(engine->BuildAllocationMap(), 0);
    FoundFile item;
    EXPECT_EQ(engine->Recover(&item, dir / "out", 1), 0);
    // Recover returns 0 although it wrote nothing; a caller cannot take that result as proof of a
    // file.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_TRUE(receiver.progress.empty());
    EXPECT_TRUE(receiver.fileResults.empty());
}

TEST(EngineContract, ExtEngineOpenDiskRecordsTheRangeAndReportsAMissingDisk) {
    CFastExtRecovery engine;
    // The disk number is far beyond any real one, so opening must fail. The range and drive letter
    // are still kept, which the checks below read back after the failure.
    EXPECT_EQ(engine.OpenDisk(100000, 2048, 4096, 3), err::kFileNotFound);
    EXPECT_EQ(engine.PartitionStart(), 2048u);
    EXPECT_EQ(engine.PartitionSectors(), 4096u);
    EXPECT_EQ(engine.DriveLetter(), 3);
}

}  // namespace
}  // namespace torvane
