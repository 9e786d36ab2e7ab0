#!/usr/bin/env bash
# Writes the seeds of fuzz_partition_table: 4 MiB disks partitioned by sfdisk and sgdisk, each
# cut to the target's input form (the first 64 KiB, then the disk's last 20 KiB, where a backup
# GPT lies). Needs fdisk and gdisk; no root.
set -euo pipefail
out="$(dirname "$0")/corpus/fuzz_partition_table"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

disk() { rm -f "$work/d.img"; truncate -s 4M "$work/d.img"; }
seed() { { head -c 65536 "$work/d.img"; tail -c 20480 "$work/d.img"; } >"$out/$1"; }

# Extended boot records inside the first 64 KiB, so that the fuzzer reaches the chain.
disk; printf 'start=8, size=24, type=c\nstart=32, size=96, type=5\nstart=34, size=20, type=83\nstart=56, size=20, type=7\n' | sfdisk -q "$work/d.img"; seed mbr_logical.bin
disk; sgdisk -n1:2048:+1M -t1:0700 -c1:data -n2:0:0 -t2:8300 "$work/d.img" >/dev/null
seed gpt.bin
# The same with its primary header damaged: only the backup is whole.
printf '\377' | dd of="$work/d.img" bs=1 seek=600 conv=notrunc status=none; seed gpt_backup.bin
