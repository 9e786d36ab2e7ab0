#!/usr/bin/env python3
"""torvane-cli disks, torvane-cli image and disk:N sources, on real loop devices.

Environment as for cli_test.py. Each test makes its own partitioned disk image: the FAT16
fixture as partition 1, an ext4 volume as partition 2 and an unpartitioned tail, and attaches it
as a loop device that is detached whatever happens.
"""
import hashlib
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import time
import unittest
from pathlib import Path

from cli_test import (CLI, FIXTURES, CliCase, LoopDisk, can_use_loop_devices, mtools,
                      read_manifest, sha256_of, walk_files)

FAT_START, FAT_SECTORS = 2048, 65536  # the 32 MiB FAT16 fixture
EXT_START, EXT_SECTORS = FAT_START + FAT_SECTORS, 32768
TAIL_START, TAIL_SECTORS = EXT_START + EXT_SECTORS, 20480  # more than one cylinder: listed
DISK_SECTORS = TAIL_START + TAIL_SECTORS


def make_ext4(path, megabytes, label):
    with open(path, "wb") as f:
        f.truncate(megabytes << 20)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-L", label, str(path)], check=True,
                   capture_output=True)


def make_disk(folder):
    disk = folder / "disk.img"
    with open(disk, "wb") as f:
        f.truncate(DISK_SECTORS * 512)
    subprocess.run(["sfdisk", "-q", str(disk)], check=True, capture_output=True, text=True,
                   input=f"{FAT_START},{FAT_SECTORS},6\n{EXT_START},{EXT_SECTORS},83\n")
    ext = folder / "ext.img"
    make_ext4(ext, EXT_SECTORS * 512 >> 20, "TVEXT")
    with open(disk, "r+b") as out:
        for start, volume in ((FAT_START, FIXTURES / "fat16.img"), (EXT_START, ext)):
            out.seek(start * 512)
            out.write(volume.read_bytes())
    ext.unlink()
    return disk


def region_sha256(path, start, sectors):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        f.seek(start * 512)
        left = sectors * 512
        while left:
            chunk = f.read(min(left, 1 << 20))
            assert chunk, "the file ended early"
            digest.update(chunk)
            left -= len(chunk)
    return digest.hexdigest()


class PlainLoop(LoopDisk):
    """A loop device over an image without a partition table: no partition nodes to wait for."""

    def __init__(self, image, read_only=True, sector_size=512):
        super().__init__(image, read_only)
        self.sector_size = sector_size

    def __enter__(self):
        self.path = subprocess.run(["losetup", "-f", "--show", *(["-r"] if self.read_only else []),
                                    "-b", str(self.sector_size), str(self.image)], check=True,
                                   capture_output=True, text=True).stdout.strip()
        return self


class Mount:
    """A read-write kernel mount of a device on a fresh folder."""

    def __init__(self, device, folder):
        self.device, self.folder = device, folder

    def __enter__(self):
        self.folder.mkdir()
        subprocess.run(["mount", self.device, str(self.folder)], check=True, capture_output=True)
        return self.folder

    def __exit__(self, *exc):
        subprocess.run(["umount", str(self.folder)], check=True, capture_output=True)


@unittest.skipUnless(can_use_loop_devices(), "needs root, losetup and partx")
class DiskCase(CliCase):
    def disk_records(self, *args):
        run = self.run_cli("disks", "--json", *args)
        self.assertEqual(run.returncode, 0, run.stderr)
        # Strict parsing: anything but UTF-8 JSON objects, one per line, fails here.
        return [json.loads(line) for line in run.stdout.decode("utf-8", "strict").splitlines()]

    def disk_number(self, loop):
        numbers = {r["disk"] for r in self.disk_records("--all") if r["diskDevice"] == loop.path}
        self.assertEqual(len(numbers), 1, f"{loop.path} is not listed once")
        return numbers.pop()

    def with_disk_number(self, loop, call):
        """Disk numbers count the loop devices of every test running meanwhile, so a number can
        name another disk by the time the tool reads it. Runs `call(number)` again until the run
        names the loop device as the device it read (the tool says which one a number named).
        Returns the run and the number. An attempt that read another disk may have written
        something, so `call` first clears that away."""
        for _ in range(20):
            number = self.disk_number(loop)
            run = call(number)
            if re.search(rf"{re.escape(loop.path)}\b", (run.stdout + run.stderr).decode()):
                return run, number
        self.fail(f"the disk number of {loop.path} kept changing")

    def image(self, source, target, *options):
        run = self.run_cli("image", source, target, *options)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout.decode()


class DisksCommandTest(DiskCase):
    def test_all_lists_the_loop_disk_with_its_partitions_and_its_free_tail(self):
        disk = make_disk(self.temp)
        with LoopDisk(disk) as loop:
            mine = [r for r in self.disk_records("--all") if r["diskDevice"] == loop.path]
            self.assertTrue(mine, f"{loop.path} is not listed")
            number = mine[0]["disk"]
            wanted = [
                ("volume", loop.partition(1), 1, FAT_START, FAT_SECTORS, "FAT", "TORVANE16"),
                ("volume", loop.partition(2), 2, EXT_START, EXT_SECTORS, "ext4", "TVEXT"),
                ("unpartitioned", f"disk:{number}:{TAIL_START}:{TAIL_SECTORS}", None, TAIL_START,
                 TAIL_SECTORS, None, None),
            ]
            self.assertEqual([(r["kind"], r["source"], r["partition"], r["start"], r["sectors"],
                               r["fileSystem"], r["label"]) for r in mine], wanted)
            for record in mine:
                self.assertEqual(record["disk"], number)
                self.assertFalse(record["external"])
                self.assertEqual(record["sectorSize"], 512)
                self.assertEqual(record["totalBytes"], record["sectors"] * 512)
                self.assertIsNone(record["mountPoint"])
            # Space is known for the free tail, not for a volume that is not mounted.
            self.assertEqual((mine[2]["usedBytes"], mine[2]["freeBytes"]),
                             (0, TAIL_SECTORS * 512))
            self.assertIsNone(mine[0]["freeBytes"])

            text = self.run_cli("disks", "--all").stdout.decode()
            self.assertRegex(text, rf"(?m)^disk:\d+  {loop.path}  "
                                   rf"{DISK_SECTORS * 512 / 2**20:.2f} MiB, {DISK_SECTORS} sectors "
                                   r"of 512 bytes, internal$")
            self.assertRegex(text, rf"(?m)^ +\d+  {loop.partition(1)} +1 +{FAT_START} +"
                                   rf"{FAT_SECTORS} +0x06 FAT16 +FAT +TORVANE16 +- +32\.00 MiB +- +-$")
            self.assertRegex(text, rf"(?m)^ +\d+  disk:\d+:{TAIL_START}:{TAIL_SECTORS} +- +"
                                   rf"{TAIL_START} +{TAIL_SECTORS} +- +\(unpartitioned\)")

            # A loop device is no external disk: the default list leaves it out.
            run = self.run_cli("disks")
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertNotIn(loop.path, run.stdout.decode())
            if not run.stdout:
                self.assertEqual(run.stderr.decode(), "no external disks found; use --all\n")
            self.assertTrue(all(r["external"] for r in self.disk_records()))

    def test_a_mounted_volume_shows_its_mount_point_and_space(self):
        disk = make_disk(self.temp)
        with LoopDisk(disk, read_only=False) as loop, \
                Mount(loop.partition(2), self.temp / "mnt") as mounted:
            ext = next(r for r in self.disk_records("--all") if r["device"] == loop.partition(2))
            self.assertEqual(ext["mountPoint"], str(mounted))
            stat = os.statvfs(mounted)
            self.assertEqual(ext["totalBytes"], stat.f_blocks * stat.f_frsize)
            self.assertEqual(ext["usedBytes"] + ext["freeBytes"], ext["totalBytes"])
            self.assertGreater(ext["freeBytes"], 0)


# A primary FAT volume, an extended partition with two logical ones (FAT, then Linux) whose
# second link names the first again, so that the chain of extended boot records never ends.
LOOP_PRIMARY, LOOP_EXTENDED, LOOP_LOGICAL, LOOP_SECOND = 2048, 20480, 22528, 40960
LOOP_VOLUME_SECTORS, LOOP_DISK_SECTORS = 16384, 131072


def make_looping_ebr_disk(folder):
    disk = folder / "looping-ebr.img"
    with open(disk, "wb") as f:
        f.truncate(LOOP_DISK_SECTORS * 512)
    size = LOOP_VOLUME_SECTORS
    subprocess.run(["sfdisk", "-q", str(disk)], check=True, capture_output=True, text=True,
                   input=f"label: dos\n{LOOP_PRIMARY},{size},c\n{LOOP_EXTENDED},,5\n"
                         f"{LOOP_LOGICAL},{size},c\n{LOOP_SECOND},{size},83\n")
    for start, label, gone in ((LOOP_PRIMARY, "PRIMARY", None), (LOOP_LOGICAL, "LOGICAL", b"x")):
        volume = folder / f"{label}.img"
        subprocess.run(["mkfs.fat", "-C", "-n", label, str(volume), str(size // 2)], check=True,
                       stdout=subprocess.DEVNULL)
        if gone:
            (folder / "GONE.TXT").write_bytes(b"gone from the logical volume\n" * 40)
            mtools("mcopy", str(folder / "GONE.TXT"), "::/", image=volume)
            mtools("mdel", "::/GONE.TXT", image=volume)
        with open(disk, "r+b") as out:
            out.seek(start * 512)
            out.write(volume.read_bytes())
        volume.unlink()
    with open(disk, "r+b") as out:
        # The second extended boot record sits one 2048-sector gap before its volume; its link
        # entry (the second of the four) is made to name the first record again, at offset 0.
        second_record = LOOP_SECOND - 2048
        out.seek(second_record * 512 + 0x1CE)
        out.write(bytes([0, 0, 0, 0, 5, 0, 0, 0]) + struct.pack("<II", 0, 2 * 2048 + size))
    return disk


class LoopingPartitionChainTest(DiskCase):
    def test_a_chain_of_extended_records_that_loops_lists_each_partition_once(self):
        disk = make_looping_ebr_disk(self.temp)
        # The image itself: the tool reads no partition table there, and says so.
        for command, status in (("info", 0), ("scan", 1), ("list", 1)):
            with self.subTest(command=command):
                run = self.run_cli(command, disk)
                self.assertEqual(run.returncode, status, run.stderr)
        run = self.run_cli("list", disk, "--deep", "--no-resume")
        self.assertEqual(run.returncode, 0, run.stderr)
        with LoopDisk(disk) as loop:
            mine = [r for r in self.disk_records("--all") if r["diskDevice"] == loop.path]
            volumes = [(r["start"], r["sectors"], r["label"]) for r in mine
                       if r["kind"] == "volume"]
            # The kernel or partx may stop the chain anywhere, but never lists a partition twice
            # or one outside the disk.
            self.assertEqual(len(volumes), len(set(volumes)), volumes)
            self.assertIn((LOOP_PRIMARY, LOOP_VOLUME_SECTORS, "PRIMARY"), volumes)
            for start, sectors, _ in volumes:
                self.assertLessEqual(start + sectors, LOOP_DISK_SECTORS)
            for start, sectors, label in volumes:
                for args in (["info"], ["scan"], ["list"], ["list", "--deep", "--no-resume"]):
                    with self.subTest(start=start, args=args):
                        run, _ = self.with_disk_number(loop, lambda n: self.run_cli(
                            args[0], f"disk:{n}:{start}:{sectors}", *args[1:]))
                        # Without a file system only info and a deep scan have something to
                        # do.
                        fails = not label and args in (["scan"], ["list"])
                        self.assertEqual(run.returncode, 1 if fails else 0, run.stderr)
                        if label == "LOGICAL" and args[0] == "list":
                            self.assertIn(b"!ONE.TXT", run.stdout.upper())


class ImageCommandTest(DiskCase):
    def test_images_of_a_partition_a_disk_and_a_range_equal_their_source(self):
        disk = make_disk(self.temp)
        with LoopDisk(disk) as loop:
            cases = [
                (lambda n: loop.partition(1), FAT_START, FAT_SECTORS),
                (lambda n: f"disk:{n}", 0, DISK_SECTORS),
                (lambda n: f"disk:{n}:{TAIL_START - 100}:{TAIL_SECTORS + 100}", TAIL_START - 100,
                 TAIL_SECTORS + 100),
            ]
            for index, (source_of, start, sectors) in enumerate(cases):
                target = self.temp / f"copy{index}.img"
                with self.subTest(start=start, sectors=sectors):
                    def fresh_image(n):
                        target.unlink(missing_ok=True)
                        return self.run_cli("image", source_of(n), target)
                    run, _ = self.with_disk_number(loop, fresh_image)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    printed = run.stdout.decode()
                    self.assertIn(f"-{start + sectors - 1} of disk:", printed)
                    self.assertIn(f", {loop.path}) to {target}: {sectors} sectors", printed)
                    self.assertEqual(target.stat().st_size, sectors * 512)
                    self.assertEqual(sha256_of(target), region_sha256(disk, start, sectors))
            self.assertEqual(sha256_of(self.temp / "copy0.img"), sha256_of(FIXTURES / "fat16.img"))

    def test_a_range_of_a_disk_with_4096_byte_sectors_counts_in_those_sectors(self):
        volume = self.temp / "4k.img"
        volume.write_bytes(bytes(range(256)) * (4 << 12))
        with PlainLoop(volume, sector_size=4096) as loop:
            target = self.temp / "copy.img"

            def fresh_image(n):
                target.unlink(missing_ok=True)
                return self.run_cli("image", f"disk:{n}:16:200", target)
            run, _ = self.with_disk_number(loop, fresh_image)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn(f"{loop.path}) to {target}: 200 sectors (800.00 KiB)", run.stdout.decode())
            self.assertEqual(target.read_bytes(), volume.read_bytes()[16 * 4096:216 * 4096])

    def test_overwrite_replaces_a_larger_file_with_exactly_the_image(self):
        disk = make_disk(self.temp)
        target = self.temp / "old.img"
        target.write_bytes(b"\xee" * (FAT_SECTORS * 512 + 12345))
        with LoopDisk(disk) as loop:
            run = self.run_cli("image", loop.partition(1), target)
            self.assertEqual(run.returncode, 1)
            self.assertIn(f"{target} exists; use --overwrite", run.stderr.decode())
            self.assertEqual(target.stat().st_size, FAT_SECTORS * 512 + 12345)
            self.image(loop.partition(1), target, "--overwrite")
        self.assertEqual(sha256_of(target), sha256_of(FIXTURES / "fat16.img"))

    def test_refused_targets_and_sources_write_nothing(self):
        disk = make_disk(self.temp)
        small = self.temp / "small.img"
        make_ext4(small, 8, "TVSMALL")
        folder = self.temp / "folder"
        folder.mkdir()
        source_image = self.temp / "volume.img"
        source_image.write_bytes(bytes(1 << 20))
        # Read-write, so that a missed check would really write onto the disk being imaged.
        with LoopDisk(disk, read_only=False) as loop, \
                Mount(loop.partition(2), self.temp / "mnt") as on_source, \
                PlainLoop(small, read_only=False) as small_loop, \
                Mount(small_loop.path, self.temp / "small") as on_small:
            dangling = self.temp / "link.img"
            dangling.symlink_to(on_source / "x.img")
            cases = [
                ([loop.partition(2), on_source / "x.img"],
                 f"{on_source}/x.img lies on {loop.partition(2)}, the partition being imaged"),
                (["disk:{n}", on_source / "x.img"],
                 f"lies on disk:{{n}} ({loop.path}), the disk being imaged"),
                (["disk:{n}:2048:100", on_source / "x.img"],
                 f"lies on {loop.path}, the disk whose sectors are being imaged"),
                # A link to a file not made yet: the file would be made where it points.
                (["disk:{n}", dangling], f"{dangling} lies on disk:{{n}} ({loop.path})"),
                ([loop.partition(1), on_small / "x.img"],
                 f"not enough free space for {on_small}/x.img: the image needs 32.00 MiB "
                 f"({FAT_SECTORS * 512} bytes)"),
                ([loop.path, disk, "--overwrite"],
                 f"{disk} is the file behind {loop.path}, the loop device being imaged"),
                ([loop.partition(1), loop.partition(2)], "is a block device"),
                ([loop.partition(1), folder], f"{folder} is a folder"),
                ([source_image, self.temp / "x.img"], "is an image file already"),
                (["disk:999999", self.temp / "x.img"], "there is no disk of that number"),
                (["disk:1:0:0", self.temp / "x.img"], "the sector count is 0"),
                ([f"disk:{{n}}:{DISK_SECTORS - 10}:11", self.temp / "x.img"],
                 f"goes past the end of the disk (disk:{{n}}, {loop.path}, has {DISK_SECTORS} "
                 "sectors"),
                (["disk:1:x:5", self.temp / "x.img"], "not of the form disk:N"),
                ([loop.partition(1)], "no TARGET given"),
            ]
            for args, text in cases:
                with self.subTest(args=args):
                    def attempt(n):
                        for written in (on_source, on_small, self.temp):
                            (written / "x.img").unlink(missing_ok=True)
                        return self.run_cli("image", *[str(a).format(n=n) for a in args])
                    if any("{n}" in str(a) for a in args):
                        run, number = self.with_disk_number(loop, attempt)
                    else:
                        run, number = attempt(None), None
                    self.assertEqual(run.returncode, 1)
                    lines = run.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn(text.format(n=number), lines[0])
                    self.assertEqual(run.stdout, b"")
            self.assertEqual(sorted(p.name for p in on_source.iterdir()), ["lost+found"])
            self.assertEqual(sorted(p.name for p in on_small.iterdir()), ["lost+found"])
            self.assertFalse((self.temp / "x.img").exists())
            self.assertEqual(list(folder.iterdir()), [])
        self.assertEqual(region_sha256(disk, FAT_START, FAT_SECTORS),
                         sha256_of(FIXTURES / "fat16.img"))

    def test_an_interrupt_deletes_the_partial_image(self):
        big = self.temp / "big.img"
        with open(big, "wb") as f:
            f.truncate(4 << 30)  # sparse: long enough to copy that the signal comes first
        with PlainLoop(big) as loop:
            for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
                with self.subTest(signal=sig):
                    target = self.temp / f"partial-{status}.img"
                    # On a terminal the progress line shows that the copy is under way.
                    controller, terminal = os.openpty()
                    proc = subprocess.Popen([CLI, "image", loop.path, target], env=self.env(),
                                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=terminal)
                    os.close(terminal)
                    shown = b""
                    deadline = time.monotonic() + 60
                    while b"Imaging " not in shown:
                        self.assertLess(time.monotonic(), deadline, shown)
                        shown += os.read(controller, 4096)
                    proc.send_signal(sig)
                    while True:
                        try:
                            chunk = os.read(controller, 4096)
                        except OSError:  # EIO: the tool has closed the terminal
                            break
                        if not chunk:
                            break
                        shown += chunk
                    os.close(controller)
                    stdout = proc.communicate(timeout=60)[0]
                    self.assertEqual(proc.returncode, status, shown)
                    self.assertEqual(stdout, b"")
                    self.assertRegex(shown.decode(), r"Imaging \d+%, \d+ / 8388608 sectors, "
                                                     r"estimating time")
                    self.assertIn(f"the incomplete image {target} was deleted", shown.decode())
                    self.assertFalse(target.exists())


class DiskSourceTest(DiskCase):
    def test_recovering_a_disk_range_gives_the_files_of_its_image(self):
        disk = make_disk(self.temp)
        with LoopDisk(disk) as loop:
            image = self.temp / "p1.img"
            self.image(loop.partition(1), image)
            from_image = self.temp / "from-image"
            run = self.run_cli("recover", image, "--to", from_image)
            self.assertEqual(run.returncode, 0, run.stderr)
            from_range = self.temp / "from-range"

            def recover(n):
                shutil.rmtree(from_range, ignore_errors=True)
                return self.run_cli("recover", f"disk:{n}:{FAT_START}:{FAT_SECTORS}", "--to",
                                    from_range)
            run, _ = self.with_disk_number(loop, recover)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assert_recovered(from_range, read_manifest("fat16"))
            self.assertEqual(
                {p.relative_to(from_range): sha256_of(p) for p in walk_files(from_range)},
                {p.relative_to(from_image): sha256_of(p) for p in walk_files(from_image)})

            run, _ = self.with_disk_number(loop, lambda n: self.run_cli(
                "info", f"disk:{n}:{FAT_START}:{FAT_SECTORS}"))
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn(f"sectors: {FAT_SECTORS}\nsector size: 512\nfile system: FAT16\n",
                          run.stdout.decode())

            # A whole disk holds no file system at its start: its partitions are named instead.
            run, _ = self.with_disk_number(loop, lambda n: self.run_cli("scan", f"disk:{n}"))
            self.assertEqual(run.returncode, 1)
            self.assertIn(f"use one of its partitions: {loop.partition(1)} {loop.partition(2)}",
                          run.stderr.decode())


if __name__ == "__main__":
    unittest.main(verbosity=2)
