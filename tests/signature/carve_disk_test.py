#!/usr/bin/env python3
"""A deep scan of the carving disk of make_carve_disk.py with the real torvane-cli: every planted
file comes back byte for byte under its carved name, and once.

Environment: TORVANE_CLI (the binary), TORVANE_CARVE_DISK (the folder holding carve_disk.img and
its manifest).

    carve_disk_test.py                 the test
    carve_disk_test.py --report IMAGE MANIFEST
                                       per format, how many files came back exact, padded or
                                       truncated, and the bytes written against those planted;
                                       IMAGE is a raw disk with a manifest of this layout or of
                                       planted_raw.manifest.tsv (tests/fixtures/deep_images.py;
                                       then TORVANE_SAMPLE_DIRS names the samples' folders)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from collections import Counter, defaultdict
from pathlib import Path

CLI = os.environ.get("TORVANE_CLI", "torvane-cli")
DISK = Path(os.environ.get("TORVANE_CARVE_DISK", "build/carve-fixtures"))


def read_manifest(path):
    lines = Path(path).read_text(encoding="utf-8").splitlines()
    header = lines[0].split("\t")
    rows = [dict(zip(header, line.split("\t"))) for line in lines[1:]]
    for row in rows:
        row["sector"] = int(row["sector"])
        row["length"] = int(row["length"])
    return rows


def planted_bytes(image, row):
    with open(image, "rb") as f:
        f.seek(row["sector"] * 512)
        return f.read(row["length"])


def recover(image, out, data_home):
    env = dict(os.environ, XDG_DATA_HOME=str(data_home))
    run = subprocess.run([CLI, "recover", str(image), "--deep", "--to", str(out)],
                         capture_output=True, env=env, stdin=subprocess.DEVNULL, timeout=600)
    return run, {p.name: p for p in Path(out).rglob("*") if p.is_file()}


def carved_start(name):
    stem = name.split(".", 1)[0]
    return int(stem) if stem.isdigit() else None


def inside_another(rows, carved):
    """Carved files that start inside a planted file, after its first sector."""
    inner = []
    for name in carved:
        start = carved_start(name)
        for row in rows:
            end = row["sector"] + (row["length"] + 511) // 512
            if start is not None and row["sector"] < start < end:
                inner.append(f"{name} inside {row['name']} ({row['sample']})")
    return inner


class CarveDiskTest(unittest.TestCase):
    def test_every_planted_file_comes_back_whole_and_once(self):
        image = DISK / "carve_disk.img"
        rows = read_manifest(DISK / "carve_disk.manifest.tsv")
        temp = Path(tempfile.mkdtemp(prefix="torvane-carve-test-"))
        try:
            (temp / "data").mkdir()
            run, carved = recover(image, temp / "out", temp / "data")
            self.assertEqual(run.returncode, 0, run.stderr)
            for row in rows:
                with self.subTest(name=row["name"], sample=row["sample"], after=row["after"]):
                    self.assertTrue(row["name"] in carved, "not carved")
                    self.assertEqual(carved[row["name"]].read_bytes(), planted_bytes(image, row))
            self.assertEqual(inside_another(rows, carved), [])
            planted = {row["name"] for row in rows}
            self.assertEqual(sorted(set(carved) - planted), [], "carved from the filler")
        finally:
            shutil.rmtree(temp, ignore_errors=True)


def true_length(row):
    """The planted file's size. The planted_raw manifest gives the length its rule expects
    instead, so there the sample's own size is looked up in TORVANE_SAMPLE_DIRS (folders
    separated by ":")."""
    if "rule" not in row:
        return row["length"]
    for folder in os.environ.get("TORVANE_SAMPLE_DIRS", "").split(":"):
        if folder and (Path(folder) / row["sample"]).is_file():
            return (Path(folder) / row["sample"]).stat().st_size
    sys.exit(f"{row['sample']}: not in TORVANE_SAMPLE_DIRS")


def report(image, manifest):
    rows = read_manifest(manifest)
    temp = Path(tempfile.mkdtemp(prefix="torvane-carve-report-"))
    try:
        (temp / "data").mkdir()
        run, carved = recover(image, temp / "out", temp / "data")
        if run.returncode != 0:
            sys.exit(run.stderr.decode())
        table = defaultdict(Counter)
        for row in rows:
            kind = row["name"].rsplit(".", 1)[1]
            path = carved.get(row["name"])
            if path is None:
                table[kind]["missing"] += 1
                continue
            got = path.read_bytes()
            want = planted_bytes(image, dict(row, length=true_length(row)))
            if got == want:
                table[kind]["exact"] += 1
            elif len(got) > len(want) and got.startswith(want):
                table[kind]["padded"] += 1
            else:
                table[kind]["truncated"] += 1
        print(f"{'type':6} {'files':>5} {'exact':>5} {'padded':>6} {'truncated':>9} {'missing':>7}")
        for kind in sorted(table):
            c = table[kind]
            print(f"{kind:6} {sum(c.values()):5} {c['exact']:5} {c['padded']:6} {c['truncated']:9}"
                  f" {c['missing']:7}")
        written = sum(p.stat().st_size for p in carved.values())
        planted = sum(true_length(row) for row in rows)
        extra = len(set(carved) - {row["name"] for row in rows})
        print(f"planted {planted} bytes in {len(rows)} files; written {written} bytes in "
              f"{len(carved)} files ({written / planted:.2f} x), {extra} files not planted; "
              f"inside a planted file: {len(inside_another(rows, carved))}")
    finally:
        shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--report":
        report(sys.argv[2], sys.argv[3])
    else:
        unittest.main()
