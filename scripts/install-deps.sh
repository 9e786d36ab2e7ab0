#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Torvane. Safe to run again: packages
# already present are skipped, and nothing is asked for when everything is there.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config clang-format
    # fuzzing: clang with libFuzzer
    clang libclang-rt-14-dev
    # tests
    libgtest-dev libgmock-dev libbenchmark-dev python3
    # the test of the manual page renders it with man
    man-db
    # test images: FAT and NTFS file systems made with the real tools, loop devices
    dosfstools mtools ntfs-3g fuse3 util-linux mount fdisk
    # disks with unreadable sectors (a FUSE server of the tests) and the rescue-map tools
    libfuse3-dev gddrescue
    # disk enumeration and hot-plug
    libblkid-dev libudev-dev
    # the desktop program: Qt 6 Widgets, run-time .ui loading (UiTools needs the OpenGL package),
    # SVG pictures, the JPEG/TIFF/WebP readers, Qt's own translations
    qt6-base-dev qt6-tools-dev libqt6opengl6-dev qt6-svg-dev qt6-image-formats-plugins
    qt6-translations-l10n
    # window tests: a real X server, keyboard and window tools, the accessibility bus
    xvfb xauth xdotool x11-utils dbus-x11 at-spi2-core python3-pyatspi xcompmgr
    # the frameless frame asks X whether a compositing manager runs
    libxcb1-dev
    # checks of the installed menu entry and polkit action
    desktop-file-utils libxml2-utils
    # real sample files of each format, made at test time
    imagemagick p7zip-full gcab msitools python3-fonttools fonts-dejavu-core zip sqlite3 gzip
    # partition tables made by sgdisk and exFAT volumes, read back by the partition-table tests
    gdisk
    exfatprogs
    # the gzip structure walk inflates members with zlib to find where each ends
    zlib1g-dev
    # Ogg and FLAC files of the carving disk, encoded at test time
    vorbis-tools flac
    # previews: PDF pages rendered by poppler, archive listings and office XML through libarchive,
    # legacy office text through catdoc, audio and video played by mpv
    libpoppler-qt6-dev libarchive-dev catdoc mpv
)

missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
