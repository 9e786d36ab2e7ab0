#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs them side by side, each for the
# same time, as many at once as there are processors (FUZZ_JOBS sets another number).
#   scripts/fuzz.sh [SECONDS]     seconds per target (default 20)
# Each target runs with TMPDIR=build-fuzz/tmp/<target>/, removed when it ends.
# Seeds come from fuzz/corpus/<target>/; new inputs stay in build-fuzz/corpus/<target>/, each
# target's output in build-fuzz/<target>.log and an input that made it fail in
# build-fuzz/artifacts/<target>/. A failed target gets the end of its log printed and is named in
# the summary, and the script fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
parallel=${FUZZ_JOBS:-$(nproc)}
bash "$here/scripts/install-deps.sh"

build_dir="$here/build-fuzz"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVANE_BUILD_FUZZ=ON
         -DTORVANE_BUILD_TESTS=OFF -DTORVANE_BUILD_BENCH=OFF -DTORVANE_BUILD_GUI=OFF
         -DCMAKE_CXX_COMPILER=clang++)
if [[ "${CI:-}" == "true" ]]; then
    options+=(-DTORVANE_WERROR=ON)
fi
cmake -S "$here" -B "$build_dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$parallel" >&2

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

targets=()
for target in "$build_dir"/fuzz/fuzz_*; do
    [[ -x "$target" && -f "$target" ]] && targets+=("$(basename "$target")")
done
if ((${#targets[@]} == 0)); then
    echo "fuzz: no targets in $build_dir/fuzz" >&2
    exit 1
fi

declare -A running=()  # process id -> target
declare -A statuses=() # target -> exit status

start_target() {
    local name=$1
    local corpus="$build_dir/corpus/$name" artifacts="$build_dir/artifacts/$name"
    local seeds=()
    mkdir -p "$corpus" "$artifacts"
    # A temporary folder of the run's own, removed when it ends: what its processes leave
    # behind when they crash or are killed (libFuzzer's fork mode ends many) goes with it.
    rm -rf "$build_dir/tmp/$name"
    mkdir -p "$build_dir/tmp/$name"
    touch "$build_dir/$name.start"
    [[ -d "$here/fuzz/corpus/$name" ]] && seeds=("$here/fuzz/corpus/$name")
    # One input that takes longer than 30 s counts as a hang: it fails the target instead of
    # holding up the run.
    TMPDIR="$build_dir/tmp/$name" "$build_dir/fuzz/$name" -max_total_time="$seconds" -timeout=30 \
        -print_final_stats=0 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" \
        >"$build_dir/$name.log" 2>&1 &
    running[$!]=$name
}

# Waits for any one target to end and keeps its exit status.
collect_target() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    statuses[${running[$pid]}]=$status
    rm -rf "$build_dir/tmp/${running[$pid]}"
    unset "running[$pid]"
}

# An interrupted run stops the targets still running.
trap 'kill "${!running[@]}" 2>/dev/null; wait; rm -rf "$build_dir/tmp"; exit 130' INT TERM
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $parallel at a time" >&2
for name in "${targets[@]}"; do
    while ((${#running[@]} >= parallel)); do
        collect_target
    done
    start_target "$name"
done
while ((${#running[@]} > 0)); do
    collect_target
done

failed=()
for name in "${targets[@]}"; do
    log="$build_dir/$name.log"
    status=${statuses[$name]}
    runs=$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' || echo "?")
    if [[ "$status" == 0 ]]; then
        echo "fuzz: $name passed, $runs runs" >&2
        continue
    fi
    failed+=("$name")
    echo "fuzz: $name FAILED (exit status $status); last lines of $log:" >&2
    tail -n 40 "$log" >&2
    # Inputs kept by earlier runs are older than this run's start.
    find "$build_dir/artifacts/$name" -type f -newer "$build_dir/$name.start" \
        -printf "fuzz: $name failing input: %p\n" >&2
done
if ((${#failed[@]} > 0)); then
    echo "fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: all ${#targets[@]} targets passed" >&2
