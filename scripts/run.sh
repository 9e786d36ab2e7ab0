#!/usr/bin/env bash
# Sets up, builds and runs torvane-cli with the given arguments, for example:
#   scripts/run.sh info ../shared/testdata/dftt/6-fat-undel/6-fat-undel.dd
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(bash "$here/scripts/build.sh" | tail -n 1)
exec "$build_dir/src/cli/torvane-cli" "$@"
