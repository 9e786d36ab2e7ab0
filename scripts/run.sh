#!/usr/bin/env bash
# Sets up, builds and runs torvane-cli.
#   scripts/run.sh demo                 makes a sample FAT32 image with deleted pictures and
#                                       documents and recovers them into build/demo/recovered
#   scripts/run.sh ARGS...              runs torvane-cli with these arguments, for example
#   scripts/run.sh info ../shared/testdata/dftt/6-fat-undel/6-fat-undel.dd
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(bash "$here/scripts/build.sh" | tail -n 1)
cli="$build_dir/src/cli/torvane-cli"

if [[ "${1:-}" != "demo" ]]; then
    exec "$cli" "$@"
fi

demo="$build_dir/demo"
mkdir -p "$demo"
bash "$here/scripts/make-sample-image.sh" "$demo/sample.img"
rm -rf "$demo/recovered"
echo
# The demo keeps its scan logs inside the build tree, away from the user's data folder.
XDG_DATA_HOME="$demo/data" "$cli" recover "$demo/sample.img" --to "$demo/recovered"
