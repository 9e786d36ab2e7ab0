// Running converters: output captured and bounded, the time limit enforced by killing the
// program, a missing program a clean failure.
#include "preview/outside_program.h"

#include <gtest/gtest.h>

#include <chrono>

namespace torvane::preview {
namespace {

using namespace std::chrono_literals;

TEST(OutsideProgram, CapturesStandardOutputOnlyAndTheExitCode) {
    OutsideProgramResult run;
    ASSERT_EQ(RunOutsideProgram({"sh", "-c", "printf 'out put'; echo noise >&2; exit 3"},
                                Deadline(5s), 1024, &run),
              err::kSuccess);
    EXPECT_EQ(run.output, "out put");
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_FALSE(run.truncated);
}

TEST(OutsideProgram, ArgumentsReachTheProgramUntouchedByAnyShell) {
    OutsideProgramResult run;
    ASSERT_EQ(
        RunOutsideProgram({"printf", "%s|", "a b", "$(true)", "';'"}, Deadline(5s), 1024, &run),
        err::kSuccess);
    EXPECT_EQ(run.output, "a b|$(true)|';'|");
}

TEST(OutsideProgram, StopsAProgramThatPrintsWithoutEndAtTheByteBound) {
    OutsideProgramResult run;
    ASSERT_EQ(RunOutsideProgram({"yes"}, Deadline(5s), 10000, &run), err::kSuccess);
    EXPECT_EQ(run.output.size(), 10000u);
    EXPECT_TRUE(run.truncated);
}

TEST(OutsideProgram, KillsAProgramThatRunsOverTheTimeLimit) {
    const auto start = std::chrono::steady_clock::now();
    OutsideProgramResult run;
    run.output = "kept";
    EXPECT_EQ(RunOutsideProgram({"sleep", "30"}, Deadline(300ms), 1024, &run), err::kTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(run.output, "kept");
    // A program that closes its output but keeps running is still held to the limit.
    EXPECT_EQ(RunOutsideProgram({"sh", "-c", "exec >&-; sleep 30"}, Deadline(300ms), 1024, &run),
              err::kTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}

TEST(OutsideProgram, AMissingProgramFailsWith87) {
    OutsideProgramResult run;
    EXPECT_EQ(RunOutsideProgram({"torvane-no-such-converter"}, Deadline(5s), 1024, &run),
              err::kInvalidParameter);
    EXPECT_EQ(RunOutsideProgram({}, Deadline(5s), 1024, &run), err::kInvalidParameter);
}

}  // namespace
}  // namespace torvane::preview
