#!/usr/bin/env bash
# Makes a small FAT32 image to try torvane-cli on: real pictures and documents in folders, some
# of them deleted so that a recovery finds them. No root needed (mkfs.fat and mtools work on the
# image file).
#   scripts/make-sample-image.sh OUT.img
set -euo pipefail
if (($# != 1)); then
    echo "usage: $0 OUT.img" >&2
    exit 1
fi
out=$1
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in mkfs.fat mcopy mmd mdel mdeltree convert; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1

# 64 MiB with 512-byte clusters: enough clusters for FAT32.
rm -f "$out"
mkfs.fat -C -F 32 -s 1 -n SAMPLE "$out" 65536 >/dev/null

convert -size 640x480 gradient:skyblue-navy -fill yellow -draw "circle 480,120 520,160" \
    "$work/beach.jpg"
convert -size 800x600 gradient:orange-purple -fill black -draw "rectangle 0,450 800,600" \
    "$work/Sunset at sea.jpg"
convert -size 320x240 pattern:checkerboard -fill red -draw "circle 160,120 200,160" \
    "$work/diagram.png"
convert -size 256x256 plasma:green-brown "$work/Garden.png"
convert -size 1024x768 gradient:white-gray "$work/scan 001.jpg"
cp "$here/tests/fixtures/samples/document.pdf" "$work/User manual.pdf"
{
    echo "Shopping list"
    for item in bread milk eggs apples coffee rice; do echo "- $item"; done
} >"$work/notes.txt"
{
    echo "Dear Sam,"
    echo
    for i in $(seq 1 40); do echo "Line $i of a letter that was deleted by mistake."; done
} >"$work/letter to Sam.txt"
for i in $(seq 1 60); do echo "todo item $i: sort the old photos"; done >"$work/To-do list.txt"

put() { mcopy -i "$out" "$work/$1" "::$2"; }
mmd -i "$out" ::/Pictures "::/Pictures/Holiday 2024" ::/Documents "::/Old Stuff"
put beach.jpg "/Pictures/Holiday 2024/beach.jpg"
put "Sunset at sea.jpg" "/Pictures/Holiday 2024/Sunset at sea.jpg"
put diagram.png /Pictures/diagram.png
put notes.txt /Documents/notes.txt
put "letter to Sam.txt" "/Documents/letter to Sam.txt"
put "User manual.pdf" "/Documents/User manual.pdf"
put Garden.png "/Old Stuff/Garden.png"
put "scan 001.jpg" "/Old Stuff/scan 001.jpg"
put "To-do list.txt" "/Old Stuff/To-do list.txt"

deleted=("/Pictures/Holiday 2024/Sunset at sea.jpg" "/Documents/letter to Sam.txt" "/Documents/User manual.pdf")
for path in "${deleted[@]}"; do
    mdel -i "$out" "::$path"
done
mdeltree -i "$out" "::/Old Stuff"

echo "made $out (FAT32, 64 MiB); deleted:"
for path in "${deleted[@]}" "/Old Stuff/Garden.png" "/Old Stuff/scan 001.jpg" "/Old Stuff/To-do list.txt"; do
    echo "  $path"
done
