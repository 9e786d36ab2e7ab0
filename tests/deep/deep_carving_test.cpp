// The carving part of a deep scan: every sweep starts without the transport streams that an
// earlier sweep of the same engine measured, so scanning again finds them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "deep/deep_scan_rig.h"
#include "samples/sample_files.h"
#include "support/synthetic_image.h"

namespace torvane {
namespace {

using testing::DeepScanRig;
using testing::ReadSample;
using testing::SyntheticImage;

constexpr uint64_t kSector = 512;

std::vector<std::string> CarvedNames(CProfessionalRecovery& engine) {
    std::vector<FoundFile> root;
    EXPECT_EQ(engine.ListChildren(nullptr, 0, &root), 0);
    std::vector<std::string> names;
    for (const FoundFile& file : root) {
        if (file.engineKind == engine_kind::kSignature)
            names.emplace_back(file.Name());
    }
    return names;
}

TEST(DeepCarvingTest, ScanningAgainFindsTheTransportStreamsOfTheFirstSweep) {
    DeepScanRig rig;
    // No file system: the whole image is swept.
    SyntheticImage disk(2048 * kSector);
    disk.Put(100 * kSector, ReadSample("clip.ts"));
    disk.Put(300 * kSector, ReadSample("clip.mpeg"));
    disk.Put(400 * kSector, ReadSample("clip.ts"));
    const auto image = rig.temp() / "streams.img";
    disk.WriteTo(image);

    auto engine = rig.OpenImage(image);
    ASSERT_EQ(engine->Scan(""), 0);
    const std::vector<std::string> first = CarvedNames(*engine);
    for (const char* name : {"100.ts", "300.mpeg", "400.ts"})
        EXPECT_NE(std::find(first.begin(), first.end(), name), first.end()) << name;
    ASSERT_EQ(engine->Scan(""), 0);
    EXPECT_EQ(CarvedNames(*engine), first);
}

}  // namespace
}  // namespace torvane
