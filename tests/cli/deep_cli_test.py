#!/usr/bin/env python3
"""Deep scans with the real torvane-cli binary on images only a deep scan recovers from.

Environment: TORVANE_CLI (the binary), TORVANE_DEEP_FIXTURE_DIR (images and manifests built by
tests/fixtures/make_deep_images.sh). Every run gets its own XDG_DATA_HOME.
"""
import json
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest
from pathlib import Path

from cli_test import CliCase, mtools, sha256_of

CLI = os.environ.get("TORVANE_CLI", "torvane-cli")
FIXTURES = Path(os.environ.get("TORVANE_DEEP_FIXTURE_DIR", "build/fixtures/deep"))
CATEGORY_OF_EXTENSION = {
    "jpg": "photo", "png": "photo", "gif": "photo", "bmp": "photo", "tif": "photo",
    "c": "others", "txt": "document", "pdf": "document", "doc": "document", "csv": "others",
    "wav": "audio", "mid": "audio", "avi": "video", "zip": "archive", "7z": "archive",
    "bin": "others", "db": "others",
}
CARVED_NAME = re.compile(r"^\d+\.\w+$")
RESUME_ENTRY_SIZE = 1120
FOUND_FILE_SIZE = 346
# write(2) in /proc/PID/syscall.
WRITE_SYSCALL = {"x86_64": 1, "aarch64": 64}.get(os.uname().machine, 1)


def read_tree_manifest(image):
    rows = []
    lines = (FIXTURES / f"{image}.manifest.tsv").read_text(encoding="utf-8").splitlines()
    for line in lines[1:]:
        path, size, sha, deleted, _reused = line.split("\t")
        rows.append({"path": path, "folder": size == "-", "size": 0 if size == "-" else int(size),
                     "sha256": sha, "deleted": deleted == "1"})
    return rows


def read_raw_manifest():
    rows = []
    lines = (FIXTURES / "planted_raw.manifest.tsv").read_text(encoding="utf-8").splitlines()
    for line in lines[1:]:
        name, sector, length, sha, rule, sample = line.split("\t")
        rows.append({"name": name, "sector": int(sector), "length": int(length), "sha256": sha,
                     "rule": rule, "sample": sample})
    return rows


def carved_bytes(image, planted):
    """The bytes a planted file must come back as. The manifest's "pdf" length stops just past
    the last %%EOF; the line end written after it belongs to the document too."""
    with open(image, "rb") as f:
        f.seek(planted["sector"] * 512)
        data = f.read(planted["length"] + 2)
    length = planted["length"]
    if planted["rule"] == "pdf":
        tail = data[length:]
        length += 2 if tail.startswith(b"\r\n") else 1 if tail[:1] in (b"\r", b"\n") else 0
    return data[:length]


def same_name(listed, planted):
    """A deleted FAT entry loses the first byte of its short name."""
    return listed == planted or (listed[:1] in "!_" and listed[1:] == planted[1:])


def walk_files(folder):
    return sorted(p for p in Path(folder).rglob("*") if p.is_file())


def category_of(name):
    return CATEGORY_OF_EXTENSION[name.rsplit(".", 1)[1].lower()]


def found_set(entries):
    """What identifies the files a scan found, as a sorted list so that duplicates show."""
    return sorted((e["name"], e["path"], e["size"], e["entrySector"], e["deleted"])
                  for e in entries)


class DeepCase(CliCase):
    def listing(self, source, *options, cwd=None):
        run = self.run_cli("list", source, "--deep", "--json", *options, cwd=cwd)
        self.assertEqual(run.returncode, 0, run.stderr)
        entries = [json.loads(line) for line in run.stdout.decode("utf-8", "strict").splitlines()]
        return entries, run.stderr.decode()

    def scan_log_root(self):
        return self.data_home / "QuillonTorvane" / "ScanLog"

    def log_folders(self):
        root = self.scan_log_root()
        return sorted(p for p in root.iterdir() if p.is_dir()) if root.exists() else []

    def registry(self):
        """The registry's entries as (log folder, sectors swept); checks the file's layout."""
        config = self.scan_log_root() / "config"
        if not config.exists():
            return []
        data = config.read_bytes()
        self.assertGreaterEqual(len(data), 8)
        self.assertEqual((len(data) - 8) % RESUME_ENTRY_SIZE, 0, "a torn registry file")
        entries = []
        for at in range(8, len(data), RESUME_ENTRY_SIZE):
            entry = data[at:at + RESUME_ENTRY_SIZE]
            folder = entry[600:1120].decode("utf-16-le").split("\0", 1)[0]
            entries.append((folder, struct.unpack_from("<Q", entry, 48)[0]))
        return entries

    def assert_one_kept_scan(self):
        """A deep command that got through keeps its scan, registered, until it is dropped."""
        folders = self.log_folders()
        self.assertEqual(len(folders), 1, folders)
        self.assertEqual([Path(f) for f, _ in self.registry()], folders)
        return folders[0]

    def drop_kept_scans(self):
        run = self.run_cli("scans", "--drop-all")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.log_folders(), [])
        self.assertEqual(self.registry(), [])

    def private_copy(self, image):
        copy = self.temp / f"{image}.img"
        shutil.copyfile(FIXTURES / f"{image}.img", copy)
        return copy

    def run_on_terminal(self, args, react=None, stdin_on_terminal=False, preexec_fn=None,
                        held=None, cwd=None):
        """Runs the tool with standard error (and standard input, if asked) on a terminal.
        `react(shown, proc, controller)` sees the terminal text after every read. With `held`,
        the terminal's output starts stopped (Ctrl-S) and `held(proc, controller)` runs before
        anything is read. Returns the exit status, the terminal text and standard output."""
        controller, terminal = os.openpty()
        if held:
            attributes = termios.tcgetattr(terminal)
            attributes[0] |= termios.IXON
            termios.tcsetattr(terminal, termios.TCSANOW, attributes)
            os.write(controller, b"\x13")  # Ctrl-S
        proc = subprocess.Popen([CLI, *map(str, args)], env=self.env(),
                                stdin=terminal if stdin_on_terminal else subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=terminal, preexec_fn=preexec_fn,
                                cwd=cwd)
        os.close(terminal)
        if held:
            held(proc, controller)
        shown, out = b"", b""
        streams = [controller, proc.stdout.fileno()]
        while streams:
            ready, _, _ = select.select(streams, [], [], 60)
            self.assertTrue(ready, f"the tool stopped writing: {shown!r}")
            for fd in ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:  # EIO: the tool closed the terminal
                    chunk = b""
                if not chunk:
                    streams.remove(fd)
                elif fd == controller:
                    shown += chunk
                else:
                    out += chunk
            if react:
                react(shown, proc, controller)
        os.close(controller)
        proc.stdout.close()
        return proc.wait(timeout=60), shown.decode(errors="replace"), out

    def interrupt(self, source, cwd=None):
        """Interrupts a deep listing of `source` with Ctrl-C as its sweep starts.

        The sweep of a small image is over in milliseconds, far quicker than a test can
        watch, so the test holds it still the way a user can: Ctrl-S stops the terminal's
        output, and the tool's next write to it (the progress line, drawn from the scan's own
        callback) waits until Ctrl-Q. SIGINT arrives while the tool waits there; the callback
        sees it at its next call, so the scan stops at its first piece."""

        def signal_while_held(proc, controller):
            deadline = time.monotonic() + 60
            while not self.writing_to_stderr(proc.pid):
                self.assertIsNone(proc.poll(), "the tool ended without a progress line")
                self.assertLess(time.monotonic(), deadline, "the tool never drew its progress")
                time.sleep(0.005)
            proc.send_signal(signal.SIGINT)
            os.write(controller, b"\x11")  # Ctrl-Q

        status, shown, _ = self.run_on_terminal(["list", source, "--deep", "--json"],
                                                held=signal_while_held, cwd=cwd)
        # The line it was held at is the sweep's (no fast engine runs on this image).
        percents = [int(p) for p in re.findall(r"Scanning (\d+)%", shown)]
        self.assertTrue(percents and 9 <= percents[0] < 100, shown)
        return status, shown

    @staticmethod
    def writing_to_stderr(pid):
        """True while the main thread of `pid` is blocked in write(2, ...)."""
        try:
            call = Path(f"/proc/{pid}/syscall").read_text().split()
        except OSError:
            return False
        return len(call) > 1 and call[0] == str(WRITE_SYSCALL) and int(call[1], 16) == 2


class DeepRecoverTest(DeepCase):
    def assert_tree_recovered(self, image, fat):
        """Every file of the tree comes back byte for byte, under its name and in its folder.

        FAT short names come back in lower case. The old root folder has no entry of its own:
        the files of its first cluster come back at the root, those of a later cluster in a
        "LostFolder<cluster>" placeholder. Every file is listed as deleted: the lost-record
        engine cannot tell a live record from a deleted one, and the old FAT entries the
        lost-directory engine finds in the free space of the new volume are in no live tree, however
        live they look."""
        source = FIXTURES / f"{image}.img"
        before = sha256_of(source)
        out = self.temp / image
        extensions = {p["path"].rsplit(".", 1)[1] for p in read_tree_manifest(image)
                      if not p["folder"]}
        wanted = "|".join(f"*.{e}" for e in sorted(extensions))
        run = self.run_cli("recover", source, "--deep", "--filter", wanted, "--to", out)
        self.assertEqual(run.returncode, 0, run.stderr)
        recovered = {}
        for path in walk_files(out):
            recovered.setdefault(sha256_of(path), []).append(path)
        entries, _ = self.listing(source, "--filter", wanted)
        fold = str.lower if fat else str

        def same(listed, planted):
            return same_name(fold(listed), fold(planted))

        def in_folder(listed_path, folder):
            listed = listed_path.rstrip("/").split("/")
            if fat and folder == "" and re.fullmatch(r"/LostFolder\d+/", listed_path):
                return True
            planted = folder.split("/")
            return len(listed) == len(planted) and all(map(same, listed, planted))

        for planted in (p for p in read_tree_manifest(image) if not p["folder"]):
            with self.subTest(path=planted["path"]):
                folder, name = planted["path"].rsplit("/", 1)
                matches = [p for p in recovered.get(planted["sha256"], [])
                           if p.parent == out / category_of(name) and same(p.name, name)]
                self.assertTrue(matches, "not recovered byte for byte under its name")
                listed = [e for e in entries if same(e["name"], name)
                          and e["size"] == planted["size"] and in_folder(e["path"], folder)]
                self.assertTrue(listed, f"not listed in {folder}/; listed: "
                                f"{sorted(e['path'] + e['name'] for e in entries)}")
                self.assertTrue(listed[0]["deleted"])
        # A carved copy of a file that came back through its folder is left out.
        named = {sha256_of(p) for p in walk_files(out) if not CARVED_NAME.match(p.name)}
        doubles = [p for p in walk_files(out)
                   if CARVED_NAME.match(p.name) and sha256_of(p) in named]
        self.assertEqual(doubles, [])
        self.assertEqual(sha256_of(source), before, "the source image changed")
        self.assert_one_kept_scan()

    def test_a_quick_formatted_fat32_volume_gives_back_its_old_tree(self):
        self.assert_tree_recovered("reformatted_fat32", fat=True)

    def test_a_remade_ntfs_volume_gives_back_its_old_tree(self):
        self.assert_tree_recovered("remade_ntfs", fat=False)

    def test_an_ntfs_volume_without_boot_sector_gives_back_its_tree(self):
        self.assert_tree_recovered("zeroed_boot_ntfs", fat=False)

    def test_a_quick_format_with_the_same_clusters_gives_back_the_old_folders(self):
        """The old root is overwritten by the new one, so the folders below it come back each
        under a LostFolder, with the names and nesting of the levels below, and every file of
        them byte for byte. Each folder fits one cluster."""
        tree = self.temp / "tree"
        seed = random.Random(23)
        planted = {}
        for folder in ("Alpha", "Alpha/Beta Two", "Alpha/Beta Two/Gamma Three", "Delta",
                       "Delta/Epsilon"):
            for i in range(1, 4):
                path = f"{folder}/{folder.rsplit('/', 1)[-1].lower()} file {i}.bin"
                planted[path] = seed.randbytes(seed.randrange(1, 9000))
        planted["top level.bin"] = seed.randbytes(3000)  # its entry goes with the old root
        for path, data in planted.items():
            (tree / path).parent.mkdir(parents=True, exist_ok=True)
            (tree / path).write_bytes(data)
        image = self.temp / "quick.img"
        subprocess.run(["mkfs.fat", "-C", "-F", "32", "-S", "512", "-s", "1", "-n", "OLD",
                        str(image), "40000"], check=True, capture_output=True)
        mtools("mcopy", "-s", "-m", *sorted(tree.iterdir()), "::/", image=image)
        subprocess.run(["mkfs.fat", "-F", "32", "-S", "512", "-s", "1", "-n", "NEW", str(image)],
                       check=True, capture_output=True)
        entries, _ = self.listing(image)
        out = self.temp / "out"
        run = self.run_cli("recover", image, "--deep", "--to", out)
        self.assertEqual(run.returncode, 0, run.stderr)
        lost_folder_of = {}
        for path, data in planted.items():
            if "/" not in path:
                continue
            with self.subTest(path=path):
                top, below = path.split("/", 1)
                folder, name = f"/{below}".rsplit("/", 1)
                listed = [e for e in entries if e["name"] == name]
                self.assertEqual(len(listed), 1, f"{name} listed {len(listed)} times")
                found = re.fullmatch(r"/(LostFolder\d+)" + re.escape(folder) + "/",
                                     listed[0]["path"])
                self.assertTrue(found, f"{name} listed in {listed[0]['path']}")
                # All files of one old top folder share its LostFolder.
                self.assertEqual(lost_folder_of.setdefault(top, found[1]), found[1])
                self.assertEqual(listed[0]["size"], len(data))
                self.assertEqual((out / category_of(name) / name).read_bytes(), data)
        self.assertEqual(len(set(lost_folder_of.values())), 2)

    def test_a_quick_format_keeps_folders_that_outgrew_their_first_cluster_whole(self):
        """Files written into three folders in turn fill each folder's first 512-byte cluster, so
        every folder goes on in clusters that lie apart from its first. After the format each
        folder still comes back as one LostFolder holding all of its files."""
        image = self.temp / "apart.img"
        subprocess.run(["mkfs.fat", "-C", "-F", "32", "-S", "512", "-s", "1", "-n", "OLD",
                        str(image), "40000"], check=True, capture_output=True)
        folders = ("Alpha", "Bravo", "Charlie")
        for folder in folders:
            mtools("mmd", f"::/{folder}", image=image)
        seed = random.Random(23)
        source = self.temp / "file.bin"
        for i in range(1, 36):
            for folder in folders:
                source.write_bytes(seed.randbytes(seed.randrange(1, 3000)))
                mtools("mcopy", "-m", source, f"::/{folder}/{folder.lower()} file {i}.bin",
                       image=image)
        subprocess.run(["mkfs.fat", "-F", "32", "-S", "512", "-s", "1", "-n", "NEW", str(image)],
                       check=True, capture_output=True)
        entries, _ = self.listing(image)
        lost_folders = set()
        for folder in folders:
            with self.subTest(folder=folder):
                mine = [e for e in entries if e["name"].startswith(f"{folder.lower()} file ")]
                self.assertEqual(len(mine), 35)
                paths = {e["path"] for e in mine}
                self.assertEqual(len(paths), 1, sorted(paths))
                lost_folders |= paths
                self.assertRegex(paths.pop(), r"^/LostFolder\d+/$")
        self.assertEqual(len(lost_folders), len(folders))

    def test_a_quick_format_keeps_nested_folders_that_outgrew_their_first_cluster_whole(self):
        """mcopy -s writes a folder's further clusters after the files of its whole tree, so
        subfolders start between a folder's first cluster and the next. After the format every
        file is listed in its own folder, each old top folder under one LostFolder."""
        seed = random.Random(23)
        folders = ("Alpha", "Alpha/Sub One", "Alpha/Sub One/Deep", "Alpha/Sub Two", "Bravo",
                   "Bravo/Inner", "Bravo/Inner/More", "Charlie")
        tree = self.temp / "tree"
        planted = {}
        for folder in folders:
            for i in range(1, 22):
                planted[f"{folder}/{folder.rsplit('/', 1)[-1].lower()} file {i}.bin"] = (
                    seed.randbytes(seed.randrange(1, 3000)))
        for path, data in planted.items():
            (tree / path).parent.mkdir(parents=True, exist_ok=True)
            (tree / path).write_bytes(data)
        for sectors_per_cluster in ("1", "2"):
            with self.subTest(sectors_per_cluster=sectors_per_cluster):
                image = self.temp / f"nested{sectors_per_cluster}.img"
                make = ["mkfs.fat", "-F", "32", "-S", "512", "-s", sectors_per_cluster]
                subprocess.run([*make, "-C", "-n", "OLD", str(image), "80000"], check=True,
                               capture_output=True)
                mtools("mcopy", "-s", "-m", *sorted(tree.iterdir()), "::/", image=image)
                subprocess.run([*make, "-n", "NEW", str(image)], check=True, capture_output=True)
                entries, _ = self.listing(image)
                lost_folder_of = {}
                for path in planted:
                    top, below = path.split("/", 1)
                    folder, name = f"/{below}".rsplit("/", 1)
                    listed = [e["path"] for e in entries if e["name"] == name]
                    self.assertEqual(len(listed), 1, f"{path} listed in {listed}")
                    found = re.fullmatch(r"/(LostFolder\d+)" + re.escape(folder) + "/", listed[0])
                    self.assertTrue(found, f"{path} listed in {listed[0]}")
                    self.assertEqual(lost_folder_of.setdefault(top, found[1]), found[1], path)

    def test_the_tree_shows_the_old_folders_with_their_files(self):
        entries, _ = self.listing(FIXTURES / "remade_ntfs.img", "--tree")
        listed = {(e["path"] + e["name"], e["depth"], e["folder"]) for e in entries}
        for planted in read_tree_manifest("remade_ntfs"):
            with self.subTest(path=planted["path"]):
                depth = planted["path"].count("/") - 1
                self.assertIn((planted["path"], depth, planted["folder"]), listed)

    def test_the_tree_leaves_out_carved_copies_as_the_listing_does(self):
        """Deleted pictures, texts and sources whose data the sweep carves again: the tree shows
        the carved files the listing by type shows, and no carved copy of a listed file."""
        for image in ("fat32", "ntfs512"):
            with self.subTest(image=image):
                source = FIXTURES.parent / f"{image}.img"
                flat, _ = self.listing(source)
                tree, _ = self.listing(source, "--tree")
                carved = lambda entries: sorted(e["name"] for e in entries
                                                if e["path"] == "/" and CARVED_NAME.match(e["name"]))
                self.assertEqual(carved(tree), carved(flat))
                self.assertIn("deleted holiday.jpg" if image == "ntfs512" else "deleted photo.jpg",
                              {e["name"] for e in tree})

    # $Extend's system files ($ObjId, $Quota, $Reparse) have no file data and are not listed.
    def test_every_file_found_on_a_swept_ntfs_volume_is_copied(self):
        out = self.temp / "out"
        run = self.run_cli("recover", FIXTURES / "zeroed_boot_ntfs.img", "--deep", "--to", out)
        self.assertEqual(run.stderr.decode(), "")
        self.assertEqual(run.returncode, 0)

    def test_carved_files_come_back_to_their_length_rule(self):
        out = self.temp / "out"
        run = self.run_cli("recover", FIXTURES / "planted_raw.img", "--deep", "--to", out)
        self.assertEqual(run.returncode, 0, run.stderr)
        for planted in read_raw_manifest():
            with self.subTest(name=planted["name"], sample=planted["sample"]):
                path = out / category_of(planted["name"]) / planted["name"]
                self.assertTrue(path.is_file(), f"{planted['sample']} not carved")
                expected = carved_bytes(FIXTURES / "planted_raw.img", planted)
                self.assertEqual(path.stat().st_size, len(expected))
                self.assertEqual(path.read_bytes(), expected)
                if planted["rule"] != "pdf":
                    self.assertEqual(sha256_of(path), planted["sha256"])
        entries, _ = self.listing(FIXTURES / "planted_raw.img")
        by_name = {e["name"]: e for e in entries}
        for planted in read_raw_manifest():
            self.assertEqual(by_name[planted["name"]]["entrySector"], planted["sector"])

    def test_carved_files_are_listed_as_deleted(self):
        """Carving reads only unallocated space, so everything it finds was deleted: the JSON and
        text listings say so, and --deleted-only keeps every carved file."""
        source = FIXTURES / "planted_raw.img"
        entries, _ = self.listing(source)
        carved = {e["name"] for e in entries if CARVED_NAME.match(e["name"])}
        self.assertLessEqual({p["name"] for p in read_raw_manifest()}, carved)
        self.assertEqual([e["name"] for e in entries if not e["deleted"]], [])
        only, _ = self.listing(source, "--deleted-only")
        self.assertEqual(sorted(e["name"] for e in only), sorted(e["name"] for e in entries))
        run = self.run_cli("list", source, "--deep")
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = [line.split("\t") for line in run.stdout.decode().splitlines()[1:]
                if line.startswith("    ")]
        self.assertEqual(sorted(r[0].strip() for r in rows), sorted(e["name"] for e in entries))
        self.assertEqual({r[6] for r in rows}, {"deleted"})

    def test_options_that_do_not_fit_are_refused(self):
        image = FIXTURES / "planted_raw.img"
        cases = [
            (["list", image, "--resume"], "add --deep"),
            (["list", image, "--no-resume"], "add --deep"),
            (["list", image, "--deep", "--resume", "--no-resume"], "cannot be combined"),
            (["info", image, "--deep"], "--deep does not apply to info"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                run = self.run_cli(*args)
                self.assertEqual(run.returncode, 1)
                self.assertIn(text, run.stderr.decode())
        self.assertEqual(self.log_folders(), [])
        help_text = self.run_cli("--help").stdout.decode()
        for option in ("--deep", "--resume", "--no-resume"):
            self.assertIn(option, help_text)

    def test_without_deep_a_source_without_file_system_is_refused(self):
        run = self.run_cli("list", FIXTURES / "zeroed_boot_ntfs.img")
        self.assertEqual(run.returncode, 1)
        self.assertIn("found: other", run.stderr.decode())


# The resume cases sweep the raw image: it has no file system, so the whole of it is swept.
RESUME_IMAGE = "planted_raw"


class DeepResumeTest(DeepCase):
    """What a deep command does with an earlier scan of the same source; the earlier scan is
    interrupted as its sweep starts."""
    def setUp(self):
        super().setUp()
        self.source = self.private_copy(RESUME_IMAGE)
        self.reference, _ = self.listing(self.source)
        self.assertTrue(self.reference)
        self.assert_one_kept_scan()
        self.drop_kept_scans()

    def assert_kept_for_resume(self):
        """The interrupted scan's folder is kept and registered."""
        folders = self.log_folders()
        self.assertEqual(len(folders), 1, folders)
        self.assertEqual([Path(f) for f, _ in self.registry()], [folders[0]])
        return folders[0]

    def test_a_changed_image_is_scanned_afresh(self):
        self.assertEqual(self.interrupt(self.source)[0], 130)
        old = self.assert_kept_for_resume()
        os.utime(self.source, (1700000000, 1700000000))
        entries, said = self.listing(self.source)
        self.assertNotIn("continuing", said)
        self.assertFalse(old.exists(), "the stale scan's log folder was kept")
        self.assertEqual(found_set(entries), found_set(self.reference))
        self.assertNotEqual(self.assert_one_kept_scan(), old)

    def test_a_partition_of_a_disk_image_resumes_by_image_and_range(self):
        sectors = self.source.stat().st_size // 512
        disk = self.temp / "disk.img"
        with open(disk, "wb") as f:
            f.truncate((sectors + 4096) * 512)
        subprocess.run(["sfdisk", "-q", str(disk)], input=f"2048,{sectors},83\n", text=True,
                       check=True, capture_output=True)
        with open(disk, "r+b") as f:
            f.seek(2048 * 512)
            f.write(self.source.read_bytes())
        # Carved files are named after their sectors on the disk.
        reference, _ = self.listing(f"{disk}@1")
        self.assertEqual(len(reference), len(self.reference))
        self.drop_kept_scans()
        self.assertEqual(self.interrupt(f"{disk}@1")[0], 130)
        self.assert_kept_for_resume()
        # The same range named by its sectors is the same source.
        entries, said = self.listing(f"{disk}@2048:{sectors}", "--resume")
        self.assertIn("continuing the unfinished deep scan", said)
        self.assertEqual(found_set(entries), found_set(reference))

    def test_no_resume_discards_the_earlier_scan(self):
        self.assertEqual(self.interrupt(self.source)[0], 130)
        self.assert_kept_for_resume()
        entries, said = self.listing(self.source, "--no-resume")
        self.assertIn("discarded the earlier deep scan", said)
        self.assertEqual(found_set(entries), found_set(self.reference))
        self.assert_one_kept_scan()

    def test_a_terminal_is_asked_whether_to_continue(self):
        for answer, continues in ((b"\n", True), (b"n\n", False)):
            with self.subTest(answer=answer):
                self.assertEqual(self.interrupt(self.source)[0], 130)
                folder = self.assert_kept_for_resume()
                answered = []

                def react(shown, _proc, controller):
                    if not answered and b"[Y/n]" in shown:
                        os.write(controller, answer)
                        answered.append(True)

                status, said, out = self.run_on_terminal(
                    ["list", self.source, "--deep", "--json"], react, stdin_on_terminal=True)
                self.assertEqual(status, 0, said)
                self.assertIn("An unfinished deep scan of this source exists", said)
                self.assertEqual(f"continuing the unfinished deep scan in {folder}" in said,
                                 continues, said)
                self.assertEqual("discarded the earlier deep scan" in said, not continues, said)
                entries = [json.loads(line) for line in out.decode().splitlines()]
                self.assertEqual(found_set(entries), found_set(self.reference))
                self.assert_one_kept_scan()
                self.drop_kept_scans()

    def test_ctrl_c_at_the_question_keeps_the_earlier_scan(self):
        self.assertEqual(self.interrupt(self.source)[0], 130)
        folder = self.assert_kept_for_resume()

        def react(shown, proc, _controller):
            if b"[Y/n]" in shown and proc.returncode is None:
                proc.send_signal(signal.SIGINT)

        status, said, out = self.run_on_terminal(["list", self.source, "--deep", "--json"],
                                                 react, stdin_on_terminal=True)
        self.assertEqual(status, 130, said)
        self.assertEqual(out, b"")
        self.assertEqual(self.assert_kept_for_resume(), folder)

    def test_an_image_of_the_same_name_size_and_time_elsewhere_is_another_source(self):
        """Both named "planted_raw.img" from their own folders; the other one is all zeros."""
        name = self.source.name
        here, elsewhere = self.source.parent, self.temp / "elsewhere"
        elsewhere.mkdir()
        other = elsewhere / name
        other.write_bytes(bytes(self.source.stat().st_size))
        stamp = self.source.stat()
        os.utime(other, ns=(stamp.st_atime_ns, stamp.st_mtime_ns))
        self.assertEqual(self.interrupt(name, cwd=here)[0], 130)
        folder = self.assert_kept_for_resume()
        out = self.temp / "out"
        run = self.run_cli("recover", name, "--deep", "--to", out, cwd=elsewhere)
        self.assertNotIn(b"continuing", run.stderr)
        self.assertEqual(walk_files(out), [], "the other image got the first one's scan")
        # Each image keeps a scan of its own.
        registered = [Path(f) for f, _ in self.registry()]
        self.assertEqual(len(registered), 2, registered)
        self.assertIn(folder, registered)
        # Changed, the other image still leaves the first one's scan alone.
        os.utime(other, (1700000000, 1700000000))
        entries, _ = self.listing(name, cwd=elsewhere)
        self.assertEqual(entries, [])
        self.assertIn(folder, [Path(f) for f, _ in self.registry()])
        # The first image, named by its absolute path now, continues its scan.
        entries, said = self.listing(self.source)
        self.assertIn(f"continuing the unfinished deep scan in {folder}", said)
        self.assertEqual(found_set(entries), found_set(self.reference))
        self.assertIn(folder, [Path(f) for f, _ in self.registry()])

    def test_scan_keeps_a_finished_deep_scan_for_the_next_command(self):
        run = self.run_cli("scan", self.source, "--deep")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = dict(line.split(None, 1) for line in run.stdout.decode().splitlines())
        self.assertEqual(int(lines["total"]), len(self.reference))
        kept = Path(lines["scan"].removeprefix("log: "))
        self.assertEqual([Path(f) for f, _ in self.registry()], [kept])
        entries, said = self.listing(self.source)
        self.assertRegex(said, rf"using the finished deep scan of \d{{4}}-\d\d-\d\d \d\d:\d\d "
                               rf"\S+ in {re.escape(str(kept))}")
        self.assertEqual(found_set(entries), found_set(self.reference))
        self.assertEqual(self.assert_one_kept_scan(), kept)


INTACT_FILES = {f"intact{n}.txt": f"intact file {n}\n".encode() * (300 + 97 * n) for n in range(7)}


def patch_mft_data_run(image):
    """Makes the first run of $MFT's $DATA (record 0, and its copy in $MFTMirr) absurdly long:
    2^40 clusters, far past the volume's end."""
    with open(image, "r+b") as f:
        boot = f.read(512)
        cluster = struct.unpack_from("<H", boot, 11)[0] * boot[13]
        for lcn_offset in (0x30, 0x38):  # $MFT, $MFTMirr
            at = struct.unpack_from("<Q", boot, lcn_offset)[0] * cluster
            f.seek(at)
            record = bytearray(f.read(1024))
            attribute = struct.unpack_from("<H", record, 20)[0]
            while struct.unpack_from("<I", record, attribute)[0] != 0x80:
                attribute += struct.unpack_from("<I", record, attribute + 4)[0]
            runs = attribute + struct.unpack_from("<H", record, attribute + 32)[0]
            offset_bytes = record[runs] >> 4
            start = bytes(record[runs + 1 + (record[runs] & 15):][:offset_bytes])
            # Length in 6 bytes, the run's own start kept: 0x?6 header.
            patched = bytes([(offset_bytes << 4) | 6]) + (1 << 40).to_bytes(6, "little") + start
            record[runs:runs + len(patched)] = patched
            record[runs + len(patched)] = 0
            f.seek(at)
            f.write(record)


class DeepHostileTest(DeepCase):
    """Images whose file system is damaged in ways the fast engine refuses."""

    def test_an_absurd_mft_run_leaves_the_sweep_to_find_the_intact_files(self):
        image = self.temp / "huge_mft_run.img"
        with open(image, "wb") as f:
            f.truncate(16 << 20)
        subprocess.run(["mkntfs", "-F", "-f", "-q", "-s", "512", "-c", "4096", str(image)],
                       check=True, stdout=subprocess.DEVNULL)
        for name, data in INTACT_FILES.items():
            (self.temp / name).write_bytes(data)
            subprocess.run(["ntfscp", "-f", str(image), str(self.temp / name), name], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        patch_mft_data_run(image)

        entries, said = self.listing(image)
        self.assertIn("could not be read", said)
        self.assertIn("the whole source was swept instead", said)
        files = {e["name"]: e for e in entries if e["name"] in INTACT_FILES}
        self.assertEqual(sorted(files), sorted(INTACT_FILES), said)
        out = self.temp / "out"
        run = self.run_cli("recover", image, "--deep", "--to", out)
        self.assertEqual(run.returncode, 0, run.stderr)
        recovered = {p.name: p.read_bytes() for p in walk_files(out) if p.name in INTACT_FILES}
        self.assertEqual(recovered, INTACT_FILES)


BLKIO_CGROUPS = Path("/sys/fs/cgroup/blkio")
# Reads of the interrupted scans are held to this rate, so that a sweep of the image lasts
# about two seconds whatever the machine: long enough to watch its progress and to signal it
# half way, short enough for a test.
THROTTLE_BYTES_PER_SECOND = 16 << 20


def disk_of(path):
    """"MAJOR:MINOR" of the disk that holds `path`, or None when it is on no block device."""
    device = os.stat(path).st_dev
    node = Path(f"/sys/dev/block/{os.major(device)}:{os.minor(device)}")
    if not node.exists():
        return None
    if (node / "partition").exists():
        node = node.resolve().parent
    return (node / "dev").read_text().strip()


class ThrottledReads:
    """A blkio cgroup that slows the reads of its processes from the disk holding `image`;
    the image's cached pages are dropped before each run, so that its reads reach the disk."""

    def __init__(self, image):
        self.image = image
        self.cgroup = BLKIO_CGROUPS / f"torvane-deep-test-{os.getpid()}"

    def __enter__(self):
        self.cgroup.mkdir(exist_ok=True)
        (self.cgroup / "blkio.throttle.read_bps_device").write_text(
            f"{disk_of(self.image)} {THROTTLE_BYTES_PER_SECOND}\n")
        return self

    def __exit__(self, *exc):
        self.cgroup.rmdir()

    def forget_cached_reads(self):
        with open(self.image, "rb") as image:
            os.fsync(image.fileno())
            os.posix_fadvise(image.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)

    def join(self):
        """For preexec_fn: the child process joins the cgroup before it starts the tool."""
        (self.cgroup / "cgroup.procs").write_text(str(os.getpid()))


def can_throttle_reads():
    return (os.geteuid() == 0 and (BLKIO_CGROUPS / "blkio.throttle.read_bps_device").exists()
            and disk_of(tempfile.gettempdir()) is not None)


@unittest.skipUnless(can_throttle_reads(), "needs root, blkio cgroups and a disk-backed $TMPDIR")
class DeepInterruptTest(DeepCase):
    """Signals half way through the sweep of an image whose reads are slowed."""

    def setUp(self):
        super().setUp()
        self.source = self.private_copy(RESUME_IMAGE)
        self.reference, _ = self.listing(self.source)
        self.drop_kept_scans()

    def signal_half_way(self, throttle, sig, command=("list", "--json")):
        """Runs a deep `command` and sends `sig` once the progress line shows 40 % or more.
        Returns the exit status, the terminal text and standard output."""
        sent = []

        def react(shown, proc, _controller):
            percents = re.findall(rb"Scanning (\d+)%", shown)
            if not sent and percents and int(percents[-1]) >= 40:
                proc.send_signal(sig)
                sent.append(True)

        throttle.forget_cached_reads()
        status, shown, out = self.run_on_terminal(
            [command[0], self.source, "--deep", *command[1:]], react, preexec_fn=throttle.join)
        self.assertTrue(sent, f"the progress never reached 40 %: {shown!r}")
        self.assertLess(max(int(p) for p in re.findall(r"Scanning (\d+)%", shown)), 100)
        return status, shown, out

    def test_an_interrupted_scan_resumes_to_the_same_files(self):
        out = self.temp / "out"
        cases = ((signal.SIGINT, 130, ("list", "--json")),
                 (signal.SIGTERM, 143, ("recover", "--to", str(out))))
        for sig, status, command in cases:
            with self.subTest(signal=sig), ThrottledReads(self.source) as throttle:
                got, shown, printed = self.signal_half_way(throttle, sig, command)
                self.assertEqual(got, status, shown)
                self.assertIn("next run with --deep", shown)
                # Nothing is listed or copied from a scan cut short.
                self.assertEqual(printed, b"")
                self.assertEqual(walk_files(out), [])
                folders = self.log_folders()
                self.assertEqual(len(folders), 1, folders)
                registered = self.registry()
                self.assertEqual([Path(f) for f, _ in registered], folders)
                # The position registered lies well inside the sweep.
                sectors = self.source.stat().st_size // 512
                self.assertTrue(sectors // 5 < registered[0][1] < sectors, registered)
                entries, said = self.listing(self.source, "--resume")
                self.assertIn(f"continuing the unfinished deep scan in {folders[0]}", said)
                self.assertEqual(found_set(entries), found_set(self.reference))
                self.assertEqual(self.assert_one_kept_scan(), folders[0])
                self.drop_kept_scans()

    def test_a_killed_scan_resumes_from_its_last_registered_position(self):
        with ThrottledReads(self.source) as throttle:
            status, _, _ = self.signal_half_way(throttle, signal.SIGKILL)
        self.assertEqual(status, -signal.SIGKILL)
        # The sweep registers its position when it starts and every few seconds; the registry
        # and the logs are whole, whatever the moment of the kill.
        registered = self.registry()
        self.assertEqual(len(registered), 1)
        for folder in self.log_folders():
            for log in folder.iterdir():
                if (not log.name.endswith(("_Relation", "_DirInfo", "Checkpoints",
                                           "DirectorySectors"))
                        and log.name != ".source"):
                    self.assertEqual(log.stat().st_size % FOUND_FILE_SIZE, 0, log)
        # Without a stdin terminal the tool continues the registered scan on its own.
        entries, said = self.listing(self.source)
        self.assertIn(f"continuing the unfinished deep scan in {registered[0][0]}", said)
        self.assertEqual(found_set(entries), found_set(self.reference))
        self.assert_one_kept_scan()


if __name__ == "__main__":
    unittest.main(verbosity=2)
