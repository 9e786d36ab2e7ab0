#!/usr/bin/env bash
# Writes screenshots of the program's windows in English and German at scale 1 and 2 to
# OUT_DIR (default build/screenshots) and checks that none is blank.
#   scripts/screenshots.sh [BUILD_DIR [OUT_DIR]]
# Scale 1 is taken under a real X server (Xvfb) when xvfb-run is there, scale 2 on the
# offscreen platform with a screen of device pixel ratio 2.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$build/screenshots}
driver=$build/tests/ui/kit/torvane_ui_screenshots
[[ -x "$driver" ]] || cmake --build "$build" --target torvane_ui_screenshots
rm -rf "$out"
mkdir -p "$out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/scale2.json" <<'JSON'
{ "screens": [ { "name": "scale2", "x": 0, "y": 0, "width": 1400, "height": 900,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2 } ] }
JSON

languages=(English Deutsch)
for language in "${languages[@]}"; do
    if command -v xvfb-run >/dev/null; then
        QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
            "$driver" shoot "$here/data" "$out" "$language" 1x
    else
        QT_QPA_PLATFORM=offscreen "$driver" shoot "$here/data" "$out" "$language" 1x
    fi
    QT_QPA_PLATFORM="offscreen:configfile=$work/scale2.json" "$driver" shoot "$here/data" "$out" "$language" 2x
done
# Five message boxes, two languages, two scales.
QT_QPA_PLATFORM=offscreen "$driver" check "$out" $((5 * ${#languages[@]} * 2))
echo "screenshots: $out"
