// Which carved types have a structure walk, and how far each may read.
#include "signature/file_window.h"
#include "signature/scan_loop.h"
#include "signature/walks/walks.h"

namespace torvane {

namespace {

using namespace walks;

struct TypeWalk {
    int code;
    StructureWalk walk;
};

// The caps are those of the types' length rules; RIFF files have none there, so their walk
// reads no further than the 32-bit size field can reach.
constexpr TypeWalk kWalks[] = {
    {10, {WalkJpeg, 128 * kMiB}},
    {30, {WalkPng, 128 * kMiB}},
    {31, {WalkGif, 128 * kMiB}},
    {29, {WalkBmp, 128 * kMiB}},
    {21, {WalkRiff, 4 * kGiB + 8}},
    {22, {WalkRiff, 4 * kGiB + 8}},
    {12, {WalkId3Audio, 2 * kGiB}},
    {11, {WalkMpegAudio, 256 * kMiB}},
    {18, {WalkIsoMedia, 6 * kGiB}},
    {17, {WalkIsoMedia, 6 * kGiB}},
    {16, {WalkIsoMedia, 6 * kGiB}},
    {35, {WalkZip, 4 * kGiB}},
    {1, {WalkZip, 128 * kMiB}},
    {4, {WalkZip, 128 * kMiB}},
    {6, {WalkZip, 128 * kMiB}},
    {8, {WalkPdf, kGiB}},
    {0, {WalkCompoundFile, 128 * kMiB - 1}},
    {2, {WalkCompoundFile, 128 * kMiB - 1}},
    {3, {WalkCompoundFile, 128 * kMiB - 1}},
    {5, {WalkCompoundFile, 128 * kMiB - 1}},
    {39, {WalkSqlite, 4 * kGiB}},
};

}  // namespace

const StructureWalk* StructureWalkFor(int typeCode) {
    for (const TypeWalk& entry : kWalks) {
        if (entry.code == typeCode)
            return &entry.walk;
    }
    return nullptr;
}

}  // namespace torvane
