#!/usr/bin/env bash
# Writes screenshots of the program's windows in English and German at scale 1 and 2 to
# OUT_DIR (default build/screenshots) and checks that none is blank: the message boxes, the
# main window on each page with the real results of a scan of the fixture image fat32.img, the
# progress pop-ups (popups/), image creation (image/) and the preview (preview/).
#   scripts/screenshots.sh [BUILD_DIR [OUT_DIR]]
# Scale 1 is taken under a real X server (Xvfb) when xvfb-run is there, scale 2 on the
# offscreen platform with a screen of device pixel ratio 2.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$build/screenshots}
driver=$build/tests/ui/kit/torvane_ui_screenshots
[[ -x "$driver" ]] || cmake --build "$build" --target torvane_ui_screenshots
window_driver=$build/tests/ui/main_window/torvane_main_window_screenshots
[[ -x "$window_driver" ]] || cmake --build "$build" --target torvane_main_window_screenshots
# The scan, search and recover pop-ups, each at work and at its end, in a folder of their own.
popup_driver=$build/tests/ui/popups/torvane_popup_screenshots
[[ -x "$popup_driver" ]] || cmake --build "$build" --target torvane_popup_screenshots
image_driver=$build/tests/ui/image/torvane_create_image_screenshots
[[ -x "$image_driver" ]] || cmake --build "$build" --target torvane_create_image_screenshots
preview_driver=$build/tests/ui/preview/torvane_preview_screenshots
[[ -x "$preview_driver" ]] || cmake --build "$build" --target torvane_preview_screenshots
# The fixture images of the build (built when missing; the builder returns at once when they
# are up to date).
fixtures=$(sed -n 's/^TORVANE_FIXTURE_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
fixtures=${fixtures:-$build/fixtures}
[[ -f "$fixtures/fat32.img" ]] || bash "$here/tests/fixtures/make_images.sh" "$fixtures"
rm -rf "$out"
mkdir -p "$out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/scale2.json" <<'JSON'
{ "screens": [ { "name": "scale2", "x": 0, "y": 0, "width": 1400, "height": 900,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2 } ] }
JSON

languages=(English Deutsch)
# Runs a command at scale 1 (under a real X server when xvfb-run is there) or 2 (offscreen).
at_scale() {
    local scale=$1
    shift
    if [[ $scale == 2x ]]; then
        QT_QPA_PLATFORM="offscreen:configfile=$work/scale2.json" "$@"
    elif command -v xvfb-run >/dev/null; then
        QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" "$@"
    else
        QT_QPA_PLATFORM=offscreen "$@"
    fi
}
for language in "${languages[@]}"; do
    for scale in 1x 2x; do
        at_scale "$scale" "$driver" shoot "$here/data" "$out" "$language" "$scale"
        at_scale "$scale" "$window_driver" "$here/data" "$out" "$language" "$scale" \
            "$fixtures/fat32.img"
        at_scale "$scale" "$popup_driver" "$here/data" "$out/popups" "$language" "$scale" \
            "$fixtures/fat32.img"
        at_scale "$scale" "$image_driver" "$here/data" "$out/image" "$language" "$scale"
        at_scale "$scale" "$preview_driver" "$here/data" "$out/preview" "$language" "$scale"
    done
done
# Five message boxes and six pages of the main window, two languages, two scales.
QT_QPA_PLATFORM=offscreen "$driver" check "$out" $(((5 + 6) * ${#languages[@]} * 2))
# Image creation: the pop-up mid-copy and the scan question.
QT_QPA_PLATFORM=offscreen "$driver" check "$out/image" $((2 * ${#languages[@]} * 2))
# Three pop-ups at work and at their end.
QT_QPA_PLATFORM=offscreen "$driver" check "$out/popups" $((3 * 2 * ${#languages[@]} * 2))
# The preview: its pop-up mid-work and the pane with a picture, a text, a document's text, a
# PDF's first page, an archive's listing, a folder's and a broken picture's notice.
QT_QPA_PLATFORM=offscreen "$driver" check "$out/preview" $((8 * ${#languages[@]} * 2))
echo "screenshots: $out"
