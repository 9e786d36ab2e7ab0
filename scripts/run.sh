#!/usr/bin/env bash
# Sets up, builds and runs Torvane.
#   scripts/run.sh                      makes a sample FAT32 image with deleted pictures and
#                                       documents and opens the desktop program on it (without a
#                                       display it says so and runs the command-line demo)
#   scripts/run.sh demo                 the command-line demo: makes the sample image and
#                                       recovers it into build/demo/recovered with torvane-cli
#   scripts/run.sh cli ARGS...          runs torvane-cli with these arguments, for example
#   scripts/run.sh cli info ../shared/testdata/dftt/6-fat-undel/6-fat-undel.dd
#   scripts/run.sh ARGS...              the same (any first argument other than demo and cli)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(bash "$here/scripts/build.sh" | tail -n 1)
cli="$build_dir/src/cli/torvane-cli"
app="$build_dir/src/app/torvane"
demo="$build_dir/demo"

make_sample() {
    mkdir -p "$demo"
    bash "$here/scripts/make-sample-image.sh" "$demo/sample.img"
}

mode=window
case "${1:-}" in
    "") ;;
    demo) mode=demo ;;
    cli) shift; exec "$cli" "$@" ;;
    *) exec "$cli" "$@" ;;
esac

if [[ "$mode" == window && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot" \
         "open; running the command-line demo instead" >&2
    mode=demo
fi

make_sample
# The demo keeps its scan logs inside the build tree, away from the user's data folder.
export XDG_DATA_HOME="$demo/data"
if [[ "$mode" == window ]]; then
    echo "run: opening $demo/sample.img in the desktop program" >&2
    exec "$app" --image "$demo/sample.img"
fi
rm -rf "$demo/recovered"
echo
"$cli" recover "$demo/sample.img" --to "$demo/recovered"
