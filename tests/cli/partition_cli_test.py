#!/usr/bin/env python3
"""Partition tables the tool reads itself, and whole-disk images used as disks.

Every layout is made at test time by sfdisk or sgdisk and read by `torvane-cli info --json`
from the image file and through a read-only loop device; both must give the partitions that
`sfdisk --dump` gives. Environment as for cli_test.py.
"""
import json
import re
import struct
import subprocess
import unittest
from pathlib import Path

from cli_test import (CLI, FIXTURES, CliCase, LoopDisk, can_use_loop_devices, read_manifest,
                      sha256_of, walk_files)
from disk_cli_test import DiskCase

MIB = 2048  # sectors of 512 bytes

FS_MAKERS = {
    "FAT16": lambda path, label: ["mkfs.fat", "-F", "16", "-n", label, str(path)],
    "FAT32": lambda path, label: ["mkfs.fat", "-F", "32", "-n", label, str(path)],
    "NTFS": lambda path, label: ["mkntfs", "-q", "-F", "-L", label, str(path)],
    "ext4": lambda path, label: ["mkfs.ext4", "-q", "-F", "-L", label, str(path)],
    "exFAT": lambda path, label: ["mkfs.exfat", "-L", label, str(path)],
}


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs)


def write_volume(disk, start, sectors, kind, label, sector_size=512):
    """A real file system of `kind` made by its own mkfs, written into the disk at `start`."""
    volume = disk.with_name(f"volume-{start}.img")
    with open(volume, "wb") as f:
        f.truncate(sectors * sector_size)
    run(FS_MAKERS[kind](volume, label))
    with open(disk, "r+b") as out:
        out.seek(start * sector_size)
        out.write(volume.read_bytes())
    volume.unlink()


def sfdisk(disk, sector_size, *args, **kwargs):
    """sfdisk on the image, or for other sectors than 512 bytes on a loop device of that sector
    size (this sfdisk has no option for it)."""
    if sector_size == 512:
        return run(["sfdisk", *args, str(disk)], **kwargs)
    with PlainLoopWithSectors(disk, sector_size, read_only="--dump" in args) as loop:
        return run(["sfdisk", *args, loop.path], **kwargs)


def sfdisk_partitions(disk, sector_size):
    """(number, start, size, type, name) of each partition as `sfdisk --dump` lists them."""
    try:
        dump = sfdisk(disk, sector_size, "--dump").stdout
    except subprocess.CalledProcessError as error:
        dump = error.stdout
    found = []
    for line in dump.splitlines():
        match = re.match(r"\S*?(\d+) : (.*)", line)
        if not match:
            continue
        fields = dict(re.findall(r'(\w+)=\s*("[^"]*"|[^,]+)', match.group(2)))
        found.append((int(match.group(1)), int(fields["start"]), int(fields["size"]),
                      fields["type"].strip().upper(), fields.get("name", '""').strip('"')))
    return found


def listed_partitions(lines):
    """The same tuple for each partition `info --json` listed."""
    found = []
    for entry in lines:
        if "partition" not in entry:
            continue
        kind = entry["typeGuid"] if entry["typeGuid"] else f"{entry['mbrType']:X}"
        found.append((entry["partition"], entry["start"], entry["sectors"], kind,
                      entry["name"] or ""))
    return found


def mbr_with_logical_partitions(folder):
    disk = folder / "mbr.img"
    with open(disk, "wb") as f:
        f.truncate(96 * MIB * 512)
    run(["sfdisk", "-q", str(disk)],
        input=f"{MIB},{36 * MIB},c\n{37 * MIB},{8 * MIB},7\n{45 * MIB},,5\n,{34 * MIB},83\n"
              f",{8 * MIB},6\n")
    write_volume(disk, MIB, 36 * MIB, "FAT32", "PRIMARY")
    # Linux puts the first logical partition one MiB after its extended boot record.
    write_volume(disk, 46 * MIB, 34 * MIB, "ext4", "LOGICAL")
    return disk, 512, {1: "FAT32", 5: "ext4"}


def mbr_of_six_fat16_volumes(folder):
    """Two primary FAT16 volumes and four logical ones, as on the extended-partition test disk
    forensic tools are checked with."""
    disk = folder / "six.img"
    with open(disk, "wb") as f:
        f.truncate(120 * MIB * 512)
    run(["sfdisk", "-q", str(disk)],
        input=f"{MIB},{16 * MIB},6\n,{16 * MIB},6\n,,5\n" + f",{16 * MIB},6\n" * 4)
    starts = [p[1] for p in sfdisk_partitions(disk, 512) if p[3] == "6"]
    for number, start in enumerate(starts):
        write_volume(disk, start, 16 * MIB, "FAT16", f"VOL{number}")
    return disk, 512, {n: "FAT16" for n in (1, 2, 5, 6, 7, 8)}


def gpt_of_four_file_systems(folder, sector_size=512):
    disk = folder / f"gpt{sector_size}.img"
    mib = (1 << 20) // sector_size
    with open(disk, "wb") as f:
        f.truncate(200 * mib * sector_size)
    layout = [("FAT32", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "fat data"),
              ("NTFS", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "windows"),
              ("ext4", "0FC63DAF-8483-4772-8E79-3D69D8477DE4", "linux"),
              ("exFAT", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "card")]
    script = "label: gpt\n" + "".join(
        f'start={(1 + 41 * i) * mib}, size={40 * mib}, type={guid}, name="{name}"\n'
        for i, (_, guid, name) in enumerate(layout))
    sfdisk(disk, sector_size, "-q", input=script)
    # mkfs.fat and mkntfs would need to be told the sector size; ext4 and exFAT do not care.
    made = [(i, kind) for i, (kind, _, _) in enumerate(layout)
            if sector_size == 512 or kind in ("ext4", "exFAT")]
    for i, kind in made:
        write_volume(disk, (1 + 41 * i) * mib, 40 * mib, kind, f"TV{kind.upper()}", sector_size)
    return disk, sector_size, {i + 1: kind for i, kind in made}


def damage(disk, offset, length):
    with open(disk, "r+b") as f:
        f.seek(offset)
        f.write(b"\xff" * length)


def gpt_with_damaged_primary(folder):
    disk, size, expected = gpt_of_four_file_systems(folder)
    damage(disk, 512 + 24, 8)  # the primary header's own position: its CRC no longer matches
    return disk, size, expected


def gpt_with_damaged_entries(folder):
    disk, size, expected = gpt_of_four_file_systems(folder)
    damage(disk, 1024 + 32, 8)  # the first entry's start: the entry array's CRC fails
    return disk, size, expected


def looping_chain(folder):
    """A logical partition whose extended boot record links back to itself."""
    disk = folder / "loop.img"
    with open(disk, "wb") as f:
        f.truncate(64 * MIB * 512)
    run(["sfdisk", "-q", str(disk)], input=f"{MIB},{8 * MIB},83\n{9 * MIB},,5\n,{8 * MIB},83\n")
    with open(disk, "r+b") as f:
        f.seek(9 * MIB * 512 + 0x1CE)
        f.write(bytes([0, 0, 0, 0, 5, 0, 0, 0]) + struct.pack("<II", 0, 16 * MIB))
    return disk, 512, {}


def partitions_past_the_end(folder):
    """A table for 96 MiB in an image cut to 40 MiB, as a copy of a larger disk that stopped."""
    disk, size, _ = mbr_with_logical_partitions(folder)
    with open(disk, "r+b") as f:
        f.truncate(40 * MIB * 512)
    return disk, size, {1: "FAT32"}


def mbr_of_4096_byte_sectors(folder):
    """An MBR alone, which does not say that it counts in 4096-byte sectors: only the file
    systems at the partitions' starts tell."""
    disk = folder / "mbr4096.img"
    mib = 256
    with open(disk, "wb") as f:
        f.truncate(100 * mib * 4096)
    sfdisk(disk, 4096, "-q", input=f"{mib},{40 * mib},7\n{41 * mib},{40 * mib},83\n")
    write_volume(disk, mib, 40 * mib, "exFAT", "TVEXFAT", 4096)
    write_volume(disk, 41 * mib, 40 * mib, "ext4", "TVEXT4", 4096)
    return disk, 4096, {1: "exFAT", 2: "ext4"}


class PlainLoopWithSectors(LoopDisk):
    """A loop device of the given logical sector size, without partition nodes: the tool reads
    the table itself."""

    def __init__(self, image, sector_size, read_only=True):
        super().__init__(image, read_only)
        self.sector_size = sector_size

    def __enter__(self):
        self.path = run(["losetup", "-f", "--show", *(["-r"] if self.read_only else []), "-b",
                         str(self.sector_size), str(self.image)]).stdout.strip()
        return self


LAYOUTS = {
    "mbr_extended_logical": mbr_with_logical_partitions,
    "mbr_six_fat16_volumes": mbr_of_six_fat16_volumes,
    "gpt_four_file_systems": gpt_of_four_file_systems,
    "gpt_damaged_primary": gpt_with_damaged_primary,
    "gpt_damaged_entries": gpt_with_damaged_entries,
    "mbr_looping_chain": looping_chain,
    "mbr_past_the_end": partitions_past_the_end,
}
if can_use_loop_devices():
    LAYOUTS["gpt_4096_byte_sectors"] = lambda folder: gpt_of_four_file_systems(folder, 4096)
    LAYOUTS["mbr_4096_byte_sectors"] = lambda folder: mbr_of_4096_byte_sectors(folder)


class PartitionLayoutTest(CliCase):
    def info(self, source):
        result = self.run_cli("info", source, "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        return [json.loads(line) for line in result.stdout.decode().splitlines()]

    def check(self, name, lines, disk, sector_size, file_systems):
        head = lines[0]
        self.assertEqual(head["tableSectorSize"], sector_size)
        problems = [line["problem"] for line in lines if "problem" in line]
        # sfdisk reads the backup itself when the primary is damaged.
        expected = sfdisk_partitions(disk, sector_size)
        self.assertTrue(expected, "sfdisk lists no partitions")
        listed = listed_partitions(lines)
        if name == "mbr_looping_chain":
            # sfdisk follows the loop as far as its own limit; each partition is listed once here.
            self.assertEqual(listed, expected[:len(listed)])
            self.assertEqual(len(listed), 3)
            self.assertTrue(any("loops back" in p for p in problems), problems)
        else:
            self.assertEqual(listed, expected)
        by_number = {line["partition"]: line for line in lines if "partition" in line}
        for number, kind in file_systems.items():
            self.assertEqual(by_number[number]["fileSystem"], kind)
        self.assertEqual(head["backupGpt"], name.startswith("gpt_damaged"))
        if name.startswith("gpt_damaged"):
            self.assertTrue(any("backup" in p for p in problems), problems)
        if name == "mbr_past_the_end":
            # The extended boot records lie in the part that was cut off.
            self.assertEqual([n for n, line in by_number.items() if line["pastEnd"]], [2, 3])
            self.assertTrue(any("cannot be read" in p for p in problems), problems)

    def test_layouts_read_as_sfdisk_reads_them(self):
        for name, make in LAYOUTS.items():
            with self.subTest(layout=name):
                folder = self.temp / name
                folder.mkdir()
                disk, sector_size, file_systems = make(folder)
                self.check(name, self.info(disk), disk, sector_size, file_systems)
                if not can_use_loop_devices():
                    continue
                with PlainLoopWithSectors(disk, sector_size) as loop:
                    self.check(name, self.info(loop.path), disk, sector_size, file_systems)

    def test_sgdisk_agrees_on_a_gpt_it_made(self):
        disk = self.temp / "sgdisk.img"
        with open(disk, "wb") as f:
            f.truncate(64 * MIB * 512)
        run(["sgdisk", "-n1:2048:+20M", "-t1:ef00", "-c1:EFI system", "-n2:0:+30M", "-t2:8300",
             "-c2:root", str(disk)])
        printed = run(["sgdisk", "-p", str(disk)]).stdout
        rows = re.findall(r"^\s+(\d+)\s+(\d+)\s+(\d+)\s+\S+ \S+\s+(\w{4})\s+(.*)$", printed, re.M)
        listed = [line for line in self.info(disk) if "partition" in line]
        self.assertEqual([(int(n), int(a), int(b), name) for n, a, b, _, name in rows],
                         [(e["partition"], e["start"], e["start"] + e["sectors"] - 1, e["name"])
                          for e in listed])
        self.assertEqual([e["typeName"] for e in listed],
                         ["EFI system partition", "Linux filesystem"])

    def test_the_text_table_names_type_file_system_and_label(self):
        disk, _, _ = mbr_with_logical_partitions(self.temp)
        result = self.run_cli("info", disk)
        self.assertEqual(result.returncode, 0, result.stderr)
        text = result.stdout.decode()
        self.assertIn("partition table: MBR, 5 partitions\n", text)
        self.assertRegex(text, rf" 1 +{MIB} +{37 * MIB - 1} +{36 * MIB} +36\.00 MiB +0x0c W95 "
                               rf"FAT32 \(LBA\) +FAT32 +PRIMARY +{re.escape(str(disk))}@1\n")
        self.assertRegex(text, r" 3 .* 0x05 Extended +\(extended\) +- +-\n")
        self.assertRegex(text, rf" 5 +{46 * MIB} .* 0x83 Linux +ext4 +LOGICAL +.*@5\n")


def two_partition_disk(folder):
    """NTFS as partition 1 and the FAT16 fixture (with its manifest of deleted files) as 2."""
    disk = folder / "disk.img"
    ntfs_sectors = (FIXTURES / "ntfs512.img").stat().st_size // 512
    fat_sectors = (FIXTURES / "fat16.img").stat().st_size // 512
    fat_start = MIB + ntfs_sectors
    with open(disk, "wb") as f:
        f.truncate((fat_start + fat_sectors + MIB) * 512)
    run(["sfdisk", "-q", str(disk)],
        input=f"{MIB},{ntfs_sectors},7\n{fat_start},{fat_sectors},6\n")
    with open(disk, "r+b") as out:
        for start, volume in ((MIB, FIXTURES / "ntfs512.img"), (fat_start, FIXTURES / "fat16.img")):
            out.seek(start * 512)
            out.write(volume.read_bytes())
    return disk


def tree_of(folder):
    return {p.relative_to(folder): sha256_of(p) for p in walk_files(folder)}


class ImageDiskTest(DiskCase):
    @unittest.skipUnless(can_use_loop_devices(), "needs root, losetup and partx")
    def test_a_partition_of_a_disk_image_recovers_as_the_partition_device_does(self):
        disk = two_partition_disk(self.temp)
        copy = self.temp / "copy.img"
        with LoopDisk(disk) as loop:
            from_device = self.temp / "from-device"
            result = self.run_cli("recover", loop.partition(2), "--to", from_device)
            self.assertEqual(result.returncode, 0, result.stderr)
            # The whole disk as the tool's own image command copies it.
            def image_disk(number):
                copy.unlink(missing_ok=True)
                return self.run_cli("image", f"disk:{number}", copy)

            result, _ = self.with_disk_number(loop, image_disk)
            self.assertEqual(result.returncode, 0, result.stderr)
        listed = self.run_cli("info", copy).stdout.decode()
        self.assertRegex(listed, r" 1 .* NTFS .*copy\.img@1\n")
        self.assertRegex(listed, r" 2 .* FAT16 .*copy\.img@2\n")
        from_image = self.temp / "from-image"
        result = self.run_cli("recover", f"{copy}@2", "--to", from_image)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_recovered(from_image, read_manifest("fat16"))
        self.assertEqual(tree_of(from_image), tree_of(from_device))

    def test_a_range_of_the_image_is_its_partition(self):
        disk = two_partition_disk(self.temp)
        start = [e for e in map(json.loads, self.run_cli("info", disk, "--json").stdout.decode()
                                .splitlines()) if e.get("partition") == 2][0]
        by_number = self.temp / "n"
        by_range = self.temp / "r"
        for source, out in ((f"{disk}@2", by_number),
                            (f"{disk}@{start['start']}:{start['sectors']}", by_range)):
            result = self.run_cli("recover", source, "--to", out)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(tree_of(by_number), tree_of(by_range))
        self.assertTrue(tree_of(by_number))

    def test_deep_scans_of_a_partition_are_kept_by_image_and_range(self):
        disk = two_partition_disk(self.temp)
        result = self.run_cli("scan", f"{disk}@2", "--deep")
        self.assertEqual(result.returncode, 0, result.stderr)
        again = self.run_cli("scan", f"{disk}@2", "--deep")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("using the finished deep scan", again.stderr.decode())
        # Another range of the same image is another source.
        other = self.run_cli("scan", f"{disk}@1", "--deep")
        self.assertEqual(other.returncode, 0, other.stderr)
        self.assertNotIn("using the finished deep scan", other.stderr.decode())
        starts = {e["partition"]: e["start"] for e in map(json.loads, self.run_cli(
            "info", disk, "--json").stdout.decode().splitlines()) if "partition" in e}
        kept = self.run_cli("scans").stdout.decode()
        for number in (1, 2):
            self.assertIn(f"{disk} from sector {starts[number]}\n", kept)

    def test_sources_that_name_no_partition_say_why(self):
        disk = two_partition_disk(self.temp)
        named = self.temp / "odd@2"
        named.write_bytes((FIXTURES / "fat16.img").read_bytes())
        cases = [
            (["scan", disk], "it is an image of a whole disk, use one of its partitions: "
                             f"{disk}@1 {disk}@2"),
            (["scan", f"{disk}@3"], "the image has no partition of that number"),
            (["scan", f"{disk}@x"], "not of the form IMAGE@N or IMAGE@START:COUNT"),
            (["scan", f"{disk}@0:0"], "the sector count is 0"),
            (["scan", f"{disk}@1:999999999"], "the sector range goes past the end of the image"),
            (["scan", f"{FIXTURES / 'fat16.img'}@1"], "the image holds no partition table"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                result = self.run_cli(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(text, result.stderr.decode())
        # A file whose name holds "@" is that file.
        result = self.run_cli("scan", named)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_images_of_a_partition_or_range_of_an_image_equal_dd_of_it(self):
        mbr = two_partition_disk(self.temp)
        gpt, _, _ = gpt_of_four_file_systems(self.temp, 4096)
        starts = {(disk, e["partition"]): (e["start"], e["sectors"]) for disk in (mbr, gpt)
                  for e in map(json.loads, self.run_cli("info", disk, "--json").stdout.decode()
                               .splitlines()) if "partition" in e}
        fat_start, fat_sectors = starts[(mbr, 2)]
        ext4_start, ext4_sectors = starts[(gpt, 3)]
        # (source, image, bytes per sector, start, sectors, options)
        cases = [(f"{mbr}@2", mbr, 512, fat_start, fat_sectors, []),
                 (f"{mbr}@{fat_start - 7}:100", mbr, 512, fat_start - 7, 100, []),
                 (f"{mbr}@2", mbr, 512, fat_start, fat_sectors, ["--rescue"]),
                 (f"{gpt}@3", gpt, 4096, ext4_start, ext4_sectors, []),
                 (f"{gpt}@{ext4_start}:300", gpt, 4096, ext4_start, 300, ["--rescue"])]
        for index, (source, disk, size, start, sectors, options) in enumerate(cases):
            with self.subTest(source=source, options=options):
                target = self.temp / f"copy{index}.img"
                result = self.run_cli("image", source, target, *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"sectors {start}-{start + sectors - 1}", result.stdout.decode())
                expected = self.temp / f"dd{index}.img"
                run(["dd", f"if={disk}", f"of={expected}", f"bs={size}", f"skip={start}",
                     f"count={sectors}", "status=none"])
                self.assertEqual(sha256_of(target), sha256_of(expected))
                if options:
                    # The map counts from the start of the range: one finished area of it all.
                    areas = [line.split() for line in
                             Path(f"{target}.map").read_text().splitlines()
                             if line.startswith("0x")][1:]
                    self.assertEqual(areas, [["0x00000000", f"0x{sectors * size:08X}", "+"]])
        self.assertEqual(sha256_of(self.temp / "copy0.img"), sha256_of(FIXTURES / "fat16.img"))
        # The image being read is never the target, whatever name reaches it.
        before = sha256_of(mbr)
        for target in (mbr, self.temp / "." / mbr.name):
            for options in ([], ["--rescue"]):
                result = self.run_cli("image", f"{mbr}@2", target, "--overwrite", *options)
                self.assertEqual(result.returncode, 1)
                self.assertIn("is the image being read", result.stderr.decode())
        self.assertEqual(sha256_of(mbr), before)

    def test_file_systems_only_the_deep_scan_reads_are_named(self):
        disk, _, _ = gpt_of_four_file_systems(self.temp)
        result = self.run_cli("scan", f"{disk}@4")
        self.assertEqual(result.returncode, 1)
        self.assertIn("(found: exFAT); only --deep scans it", result.stderr.decode())
        result = self.run_cli("scan", f"{disk}@3")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("holds ext4; the fast scan reads FAT and NTFS only", result.stderr.decode())


def ntfs_with_ext2_superblock(path):
    """An NTFS volume that also carries a whole ext2 superblock at byte 1024, in its boot code,
    as some test images do: both file systems' signatures match."""
    ext2 = path.with_name("ext2.img")
    for image in (path, ext2):
        with open(image, "wb") as f:
            f.truncate(16 << 20)
    run(["mkntfs", "-q", "-F", "-L", "TWO", str(path)])
    run(["mkfs.ext2", "-q", "-F", str(ext2)])
    with open(path, "r+b") as f:
        f.seek(1024)
        f.write(ext2.read_bytes()[1024:2048])
    ext2.unlink()
    return path


class AmbiguousVolumeTest(CliCase):
    def test_a_volume_two_file_systems_claim_is_not_guessed(self):
        volume = ntfs_with_ext2_superblock(self.temp / "two.img")
        info = self.run_cli("info", volume).stdout.decode()
        self.assertIn("file system: ambiguous (NTFS, ext2)\n", info)
        self.assertIn("--fs ntfs", info)
        cases = [
            ([], 1, "the signatures of two file systems match (NTFS, ext2); name the one to "
                    "read with --fs ntfs or --fs fat"),
            (["--fs", "fat"], 1, "holds no FAT file system at its start"),
            (["--fs", "ntfs"], 0, "total"),
            (["--fs", "exfat"], 1, "--fs takes ntfs or fat"),
        ]
        for options, status, text in cases:
            with self.subTest(options=options):
                result = self.run_cli("scan", volume, *options)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(text, (result.stdout + result.stderr).decode())
        # Inside a disk: the table lists it as such, and so does the disk list, where libblkid
        # gives no answer for it.
        disk = self.temp / "disk.img"
        with open(disk, "wb") as f:
            f.truncate(20 << 20)
        run(["sfdisk", "-q", str(disk)], input=f"{MIB},{16 * MIB},7\n")
        with open(disk, "r+b") as f:
            f.seek(MIB * 512)
            f.write(volume.read_bytes())
        self.assertRegex(self.run_cli("info", disk).stdout.decode(),
                         r" 1 .* ambiguous \(NTFS, ext2\) ")
        if can_use_loop_devices():
            with LoopDisk(disk) as loop:
                records = [r for r in map(json.loads, self.run_cli(
                    "disks", "--all", "--json").stdout.decode().splitlines())
                    if r["device"] == loop.partition(1)]
                self.assertEqual([r["ambiguous"] for r in records], ["ambiguous (NTFS, ext2)"])


@unittest.skipUnless(can_use_loop_devices(), "needs root, losetup and partx")
class DiskListTest(CliCase):
    def records_of(self, loop, *prefix):
        result = subprocess.run([*prefix, CLI, "disks", "--all", "--json"], capture_output=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [r for r in map(json.loads, result.stdout.decode().splitlines())
                if r["diskDevice"] == loop.path and r["kind"] == "volume"]

    def test_partitions_are_listed_without_permission_and_without_kernel_nodes(self):
        disk, _, _ = gpt_of_four_file_systems(self.temp)
        with LoopDisk(disk) as loop:
            # As a user who may not open the device: the kernel's partitions, sizes and why
            # their file systems are unknown.
            nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
            records = self.records_of(loop, *nobody)
            self.assertEqual([(r["device"], r["sectors"], r["probeProblem"]) for r in records],
                             [(loop.partition(n), 40 * MIB, "no permission") for n in range(1, 5)])
            self.assertEqual([r["fileSystem"] for r in self.records_of(loop)],
                             ["FAT32", "NTFS", "ext4", "exFAT"])
        # Without partition nodes (the kernel did not read the GPT) the tool reads it itself.
        with PlainLoopWithSectors(disk, 512) as loop:
            records = self.records_of(loop)
            self.assertEqual([(r["partition"], r["fileSystem"], r["typeName"], r["label"])
                              for r in records],
                             [(1, "FAT32", "Microsoft basic data", "TVFAT32"),
                              (2, "NTFS", "Microsoft basic data", "TVNTFS"),
                              (3, "ext4", "Linux filesystem", "TVEXT4"),
                              (4, "exFAT", "Microsoft basic data", "TVEXFAT")])
            self.assertTrue(all(r["device"] is None and r["source"].startswith("disk:")
                                for r in records))
            # Disk numbers move while other tests attach loop devices: the run must have read
            # this one.
            for _ in range(20):
                result = self.run_cli("info", self.records_of(loop)[1]["source"])
                if loop.path in result.stdout.decode():
                    break
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("file system: NTFS\n", result.stdout.decode())


if __name__ == "__main__":
    unittest.main()
