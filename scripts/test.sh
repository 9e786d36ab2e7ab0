#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   scripts/test.sh              normal build
#   scripts/test.sh --sanitize   the same tests under AddressSanitizer and UBSan
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(bash "$here/scripts/build.sh" "$@" | tail -n 1)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build_dir"
# Tests with loop devices share the machine's devices and disk numbering with each other; a test
# that lost such a race runs once more (its failure output stays in the log above the rerun).
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 --repeat until-pass:2
