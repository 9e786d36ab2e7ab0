#!/usr/bin/env bash
# Configures and builds Torvane.
#   scripts/build.sh              release build in build/
#   scripts/build.sh --sanitize   tests with AddressSanitizer and UBSan in build-sanitize/
# Set CI=true to turn warnings into errors.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"

build_dir="$here/build"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${1:-}" == "--sanitize" ]]; then
    build_dir="$here/build-sanitize"
    options=(-DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON)
fi
if [[ "${CI:-}" == "true" ]]; then
    options+=(-DTORVANE_WERROR=ON)
fi
# Both build trees share one cache of test images.
options+=("-DTORVANE_FIXTURE_DIR=$here/build/fixtures")

cmake -S "$here" -B "$build_dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" >&2
echo "$build_dir"
