#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a short time.
#   scripts/fuzz.sh [SECONDS]     seconds per target (default 20)
# Seeds come from fuzz/corpus/<target>/ when that folder exists; new inputs stay in the build tree.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
bash "$here/scripts/install-deps.sh"

build_dir="$here/build-fuzz"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVANE_BUILD_FUZZ=ON
         -DTORVANE_BUILD_TESTS=OFF -DTORVANE_BUILD_BENCH=OFF
         -DCMAKE_CXX_COMPILER=clang++)
if [[ "${CI:-}" == "true" ]]; then
    options+=(-DTORVANE_WERROR=ON)
fi
cmake -S "$here" -B "$build_dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" >&2

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "$build_dir"/fuzz/fuzz_*; do
    [[ -x "$target" && -f "$target" ]] || continue
    name=$(basename "$target")
    corpus="$build_dir/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [[ -d "$here/fuzz/corpus/$name" ]] && seeds=("$here/fuzz/corpus/$name")
    echo "fuzz: $name for ${seconds}s" >&2
    if ! "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" \
            >"$build_dir/$name.log" 2>&1; then
        echo "fuzz: $name failed; last lines of $build_dir/$name.log:" >&2
        tail -n 40 "$build_dir/$name.log" >&2
        status=1
    fi
done
exit $status
