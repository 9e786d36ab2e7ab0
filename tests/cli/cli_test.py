#!/usr/bin/env python3
"""Runs the real torvane-cli binary on real FAT and NTFS images.

Environment: TORVANE_CLI (the binary), TORVANE_FIXTURE_DIR (images and manifests built by
tests/fixtures/make_images.sh). Every run gets its own XDG_DATA_HOME, so the user's scan logs
are never touched.
"""
import fcntl
import hashlib
import json
import os
import random
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

CLI = os.environ.get("TORVANE_CLI", "torvane-cli")
FIXTURES = Path(os.environ.get("TORVANE_FIXTURE_DIR", "build/fixtures"))
# Disk images made by others, each documented with what is on it.
TESTDATA = Path(os.environ.get("TORVANE_TESTDATA", "../shared/testdata"))

# Where recovery puts each extension of the fixture files: the first category list with a
# pattern of exactly that extension. "c" is in none, although "*.pcx" and "*.crw" hold the letter.
CATEGORY_OF_EXTENSION = {
    "jpg": "photo", "png": "photo", "c": "others", "txt": "document", "mp4": "video",
    "bin": "others",
}
CATEGORIES = ("photo", "audio", "video", "document", "archive", "others")


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def read_manifest(name):
    planted = []
    lines = (FIXTURES / f"{name}.manifest.tsv").read_text(encoding="utf-8").splitlines()
    for line in lines[1:]:
        path, size, sha, deleted, reused = line.split("\t")
        planted.append({"path": path, "folder": size == "-", "size": 0 if size == "-" else int(size),
                        "sha256": sha, "deleted": deleted == "1", "reused": reused == "1"})
    return planted


def recoverable(manifest):
    return [p for p in manifest if p["deleted"] and not p["folder"] and not p["reused"]]


def same_name(listed, planted):
    """A deleted FAT entry loses the first byte of its short name, shown as "!"."""
    return listed == planted or (listed[:1] == "!" and listed[1:] == planted[1:])


def walk_files(folder):
    return sorted(p for p in Path(folder).rglob("*") if p.is_file() or p.is_symlink())


def mtools(*args, image):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    subprocess.run([args[0], "-i", str(image), *args[1:]], check=True, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


class CliCase(unittest.TestCase):
    def setUp(self):
        self.temp = Path(tempfile.mkdtemp(prefix="torvane-cli-test-"))
        self.data_home = self.temp / "data"
        self.data_home.mkdir()

    def tearDown(self):
        shutil.rmtree(self.temp, ignore_errors=True)

    def env(self):
        return dict(os.environ, XDG_DATA_HOME=str(self.data_home))

    def run_cli(self, *args, cwd=None):
        return subprocess.run([CLI, *map(str, args)], capture_output=True, env=self.env(),
                              stdin=subprocess.DEVNULL, timeout=300, cwd=cwd)

    def stderr_on_terminal(self, *args):
        """What the tool writes to standard error when that is a terminal."""
        controller, terminal = os.openpty()
        proc = subprocess.Popen([CLI, *map(str, args)], env=self.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=terminal)
        os.close(terminal)
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # EIO: the tool has closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        os.close(controller)
        proc.wait(timeout=300)
        return shown.decode()

    def json_lines(self, *args):
        run = self.run_cli("list", *args, "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        # Strict parsing: bytes that are not UTF-8 or unescaped control characters fail here.
        return [json.loads(line) for line in run.stdout.decode("utf-8", "strict").splitlines()]

    def log_folders(self):
        root = self.data_home / "QuillonTorvane" / "ScanLog"
        return sorted(p.name for p in root.iterdir() if p.is_dir()) if root.exists() else []

    def assert_refused(self, cases):
        """Each (arguments, text) case fails with status 1 and one message line holding text."""
        for args, text in cases:
            with self.subTest(args=args):
                run = self.run_cli(*args)
                self.assertEqual(run.returncode, 1)
                lines = run.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("torvane-cli: "), lines)
                self.assertIn(text, lines[0])

    def signal_while_recovering(self, args, sig):
        """Runs the tool with `args` into a pipe of one page that nobody reads: the output of
        all files does not fit, so the tool cannot finish before the test reads; the signal
        comes once half a page has arrived, while the tool is recovering or blocked on its
        output. Returns the printed lines, standard error and the exit status."""
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
        proc = subprocess.Popen([CLI, *map(str, args)], env=self.env(), stdout=write_end,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        os.close(write_end)
        deadline = time.monotonic() + 120
        while self.pending_bytes(read_end) < 2048:
            self.assertIsNone(proc.poll(), "the tool ended before the pipe was full")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.01)
        proc.send_signal(sig)
        with os.fdopen(read_end, "rb") as reader:
            printed = reader.read().decode().splitlines()
        stderr = proc.communicate(timeout=60)[1].decode()
        return printed, stderr, proc.returncode

    @staticmethod
    def pending_bytes(fd):
        import array
        count = array.array("i", [0])
        fcntl.ioctl(fd, 0x541B, count)  # FIONREAD
        return count[0]

    def assert_recovered(self, out, manifest):
        """Every recoverable deleted file is in its category folder, byte for byte."""
        found = {}
        for path in walk_files(out):
            found.setdefault(sha256_of(path), []).append(path)
        for planted in recoverable(manifest):
            name = planted["path"].rsplit("/", 1)[1]
            category = CATEGORY_OF_EXTENSION[name.rsplit(".", 1)[1].lower()]
            matches = [p for p in found.get(planted["sha256"], [])
                       if p.parent == out / category and same_name(p.name, name)]
            self.assertTrue(matches, f"{planted['path']} not recovered into {category}/")


class RecoverFixtureTest(CliCase):
    def test_recovers_every_deleted_file_into_its_category_folder(self):
        for image in ("fat12", "fat16", "fat32", "ntfs512", "ntfs4k", "ntfs64k"):
            with self.subTest(image=image):
                source = FIXTURES / f"{image}.img"
                manifest = read_manifest(image)
                before = sha256_of(source)
                out = self.temp / image / "out"
                run = self.run_cli("recover", source, "--to", out)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assert_recovered(out, manifest)
                self.assertEqual(sha256_of(source), before, "the source image changed")
                files = walk_files(out)
                printed = run.stdout.decode().splitlines()
                self.assertEqual(printed[-1],
                                 f"Recovered {len(files)} of {len(files)} files to {out} (0 failed)")
                self.assertEqual(sorted(Path(p) for p in printed[:-1]), files)
                self.assertEqual(self.log_folders(), [], "recover left its scan log behind")

    def test_a_second_run_adds_numbered_names_beside_the_first(self):
        out = self.temp / "out"
        for _ in range(2):
            run = self.run_cli("recover", FIXTURES / "fat16.img", "--to", out)
            self.assertEqual(run.returncode, 0, run.stderr)
        first = out / "photo" / "deleted photo.jpg"
        second = out / "photo" / "deleted photo(1).jpg"
        self.assertTrue(first.is_file() and second.is_file())
        self.assertEqual(sha256_of(first), sha256_of(second))

    def test_files_that_cannot_be_written_are_reported_and_fail_the_run(self):
        out = self.temp / "out"
        out.mkdir()
        (out / "photo").write_text("a file where the photo folder would go")
        run = self.run_cli("recover", FIXTURES / "fat16.img", "--to", out)
        self.assertEqual(run.returncode, 1)
        failures = run.stderr.decode().splitlines()
        photos = sum(1 for line in self.json_lines(FIXTURES / "fat16.img")
                     if line["category"] == "photo")
        self.assertEqual(len(failures), photos)
        self.assertTrue(all(line.startswith(f"{out}/photo/") for line in failures), failures)
        self.assertIn(f"{out}/photo/deleted photo.jpg: ", "\n".join(failures))
        total = len(self.json_lines(FIXTURES / "fat16.img"))
        self.assertEqual(run.stdout.decode().splitlines()[-1],
                         f"Recovered {total - photos} of {total} files to {out} ({photos} failed)")

        # On a terminal the progress line is wiped before each message, never run into it.
        shown = self.stderr_on_terminal("recover", FIXTURES / "fat16.img", "--to", out)
        starts = [i for i in range(len(shown)) if shown.startswith(f"{out}/photo/", i)]
        self.assertEqual(len(starts), photos, shown)
        self.assertTrue(all(shown[i - 1] in "\r\n" for i in starts), shown)

    def test_a_read_only_image_is_recovered(self):
        source = self.temp / "ro.img"
        shutil.copyfile(FIXTURES / "fat32.img", source)
        source.chmod(0o444)
        run = self.run_cli("recover", source, "--to", self.temp / "out", "--types", "photo")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue((self.temp / "out" / "photo" / "deleted photo.jpg").is_file())

    def test_errors_give_status_one_and_one_message_line(self):
        (self.temp / "tiny.img").write_bytes(bytes(1000))
        (self.temp / "part-sector.img").write_bytes(bytes(511))
        (self.temp / "taken").write_text("a file, not a folder")
        cases = [
            (["recover", FIXTURES / "fat16.img", "--to"], "missing value"),
            (["recover", FIXTURES / "fat16.img", "--bogus", "--to", self.temp], "unknown option"),
            (["recover", FIXTURES / "fat16.img"], "--to"),
            (["recover", self.temp / "missing.img", "--to", self.temp / "out"], "no such file"),
            (["recover", FIXTURES / "fat16.img", "--to", self.temp / "taken"],
             f"{self.temp}/taken is not a folder"),
            (["recover", FIXTURES / "fat16.img", "--to", self.temp / "taken" / "out"],
             f"{self.temp}/taken is not a folder"),
            (["list", FIXTURES / "fat16.img", "--types", "photo,sounds"], "accepted: photo"),
            (["list", FIXTURES / "fat16.img", "--filter", "jpg"], "*.ext"),
            (["list", FIXTURES / "fat16.img", "--tree", "--types", "photo"], "--tree"),
            (["list", FIXTURES / "fat16.img", "--filter", "*.jpg", "--tree"], "--tree"),
            (["list", self.temp], "not a block device or regular file"),
            (["list", self.temp / "tiny.img"], "too small to hold a file system"),
            (["scan", "/dev/null"], "not a block device or regular file"),
            (["info", self.temp], "not a block device or regular file"),
            (["image", "/dev/null", self.temp / "x.img", "--retries", "2"],
             "--retries applies to --rescue only"),
            (["image", "/dev/null", self.temp / "x.img", "--rescue", "--retries", "many"],
             "--retries takes a number"),
            (["list", FIXTURES / "fat16.img", "--rescue"], "--rescue does not apply to list"),
            (["info", self.temp / "part-sector.img"], "shorter than one sector (511 bytes)"),
            (["--version", "extra"], "--version takes no other arguments"),
            (["info", FIXTURES / "fat16.img", "-V"], "--version takes no other arguments"),
            (["--help", "extra"], "--help takes no other arguments"),
            (["frobnicate", FIXTURES / "fat16.img"], "unknown command"),
            ([], "no command"),
        ]
        self.assert_refused(cases)
        self.assertFalse((self.temp / "out").exists())

    def test_an_image_without_a_file_system_names_what_it_found(self):
        blank = self.temp / "blank.img"
        blank.write_bytes(bytes(1 << 20))
        run = self.run_cli("scan", blank)
        self.assertEqual(run.returncode, 1)
        self.assertIn("found: other", run.stderr.decode())
        self.assertIn("--deep sweeps it whole", run.stderr.decode())

    def test_help_and_version(self):
        run = self.run_cli("--help")
        self.assertEqual(run.returncode, 0)
        self.assertIn("recover SOURCE --to DIR", run.stdout.decode())
        self.assertIn("130", run.stdout.decode())
        run = self.run_cli("--version")
        self.assertEqual(run.returncode, 0)
        self.assertTrue(run.stdout.decode().startswith("torvane-cli "))


class ListAndScanTest(CliCase):
    def test_json_lists_agree_with_the_manifest(self):
        for image in ("fat16", "ntfs512"):
            with self.subTest(image=image):
                manifest = read_manifest(image)
                entries = self.json_lines(FIXTURES / f"{image}.img")
                self.assertTrue(all(e["deleted"] and not e["folder"] for e in entries))
                for planted in (p for p in manifest if p["deleted"] and not p["folder"]):
                    folder, name = planted["path"].rsplit("/", 1)
                    matches = [e for e in entries if same_name(e["name"], name)
                               and e["size"] == planted["size"]]
                    self.assertTrue(matches, planted["path"])
                    entry = matches[0]
                    self.assertEqual(entry["category"],
                                     CATEGORY_OF_EXTENSION[name.rsplit(".", 1)[1].lower()])
                    self.assertRegex(entry["modified"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
                    if "/Gone/" not in planted["path"] and "/Reuse/" not in planted["path"]:
                        listed = entry["path"].rstrip("/").split("/")
                        wanted = folder.split("/")
                        self.assertEqual(len(listed), len(wanted), entry)
                        self.assertTrue(all(map(same_name, listed, wanted)), entry)
                # Grouped by category in the order of the type tree.
                order = [CATEGORIES.index(e["category"]) for e in entries]
                self.assertEqual(order, sorted(order))
                self.assertEqual(self.log_folders(), [])

    def test_types_and_filter_narrow_the_list(self):
        everything = self.json_lines(FIXTURES / "fat16.img")
        photos = self.json_lines(FIXTURES / "fat16.img", "--types", "photo")
        self.assertEqual(photos, [e for e in everything if e["category"] == "photo"])
        self.assertTrue(photos)
        texts = self.json_lines(FIXTURES / "fat16.img", "--filter", "*.TXT")
        self.assertEqual(sorted(e["name"] for e in texts),
                         sorted(e["name"] for e in everything if e["name"].endswith(".txt")))
        self.assertTrue(texts)
        others = self.json_lines(FIXTURES / "fat16.img", "--types", "other")
        self.assertTrue(others)
        self.assertEqual(others, [e for e in everything if e["category"] == "others"])
        self.assertEqual({e["type"] for e in others},
                         {e for e, category in CATEGORY_OF_EXTENSION.items()
                          if category == "others"} & {e["type"] for e in everything})

    def test_tree_shows_the_deleted_folders(self):
        entries = self.json_lines(FIXTURES / "fat16.img", "--tree")
        by_path = {e["path"] + e["name"]: e for e in entries}
        old = next(e for p, e in by_path.items() if same_name(p[1:], "Old Projects"))
        self.assertTrue(old["folder"] and old["deleted"])
        self.assertEqual(old["depth"], 0)
        nested = [e for e in entries if same_name(e["name"], "util.c")]
        self.assertEqual(len(nested), 1)
        self.assertEqual(nested[0]["depth"], 3)
        text = self.run_cli("list", FIXTURES / "fat16.img", "--tree").stdout.decode()
        self.assertRegex(text, r"(?m)^  .rc/  \[deleted\]$")
        self.assertRegex(text, r"(?m)^      .til\.c  3000$")

    def test_scan_counts_per_category_and_keeps_its_log(self):
        run = self.run_cli("scan", FIXTURES / "fat16.img")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = dict(line.split(None, 1) for line in run.stdout.decode().splitlines())
        listed = self.json_lines(FIXTURES / "fat16.img")
        for category in CATEGORIES:
            self.assertEqual(int(lines[category]),
                             sum(e["category"] == category for e in listed), category)
        self.assertEqual(int(lines["total"]), len(listed))
        kept = Path(lines["scan"].removeprefix("log: "))
        self.assertTrue(kept.is_dir() and any(kept.iterdir()))
        # A later command takes a new folder number and leaves the kept one alone.
        self.run_cli("list", FIXTURES / "fat16.img")
        self.assertTrue(kept.is_dir())
        self.assertEqual(self.log_folders(), [kept.name])

    def test_a_reader_that_goes_away_ends_the_list_and_its_scan_log(self):
        image, _ = build_many_files_image(self.temp, 300)
        read_end, write_end = os.pipe()
        # The listing does not fit a pipe of one page: the tool is still writing when the
        # reader closes its end.
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
        proc = subprocess.Popen([CLI, "list", image], env=self.env(), stdout=write_end,
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as reader:
            self.assertTrue(reader.readline())
        self.assertEqual(proc.wait(timeout=60), 128 + signal.SIGPIPE)
        self.assertEqual(self.log_folders(), [])

    def test_a_second_process_waits_for_the_scan_log_lock(self):
        root = self.data_home / "QuillonTorvane" / "ScanLog"
        root.mkdir(parents=True)
        with open(root / ".torvane-cli.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            waiting = subprocess.Popen([CLI, "list", FIXTURES / "fat16.img"], env=self.env(),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            first_line = waiting.stderr.readline().decode()
            self.assertIn("waiting for another torvane-cli", first_line)
            self.assertIsNone(waiting.poll())
        out, _ = waiting.communicate(timeout=120)
        self.assertEqual(waiting.returncode, 0)
        self.assertIn(b"deleted photo.jpg", out)


def build_many_files_image(folder, count):
    """A FAT16 volume with `count` deleted text files of a few clusters each."""
    image = folder / "many.img"
    subprocess.run(["mkfs.fat", "-C", "-F", "16", "-s", "1", "-n", "MANY", str(image), "16384"],
                   check=True, stdout=subprocess.DEVNULL)
    src = folder / "src"
    src.mkdir()
    contents = {}
    for i in range(count):
        name = f"note{i:04d}.txt"
        body = (f"file {i} ".encode() * 400)[: 1500 + i * 7]
        (src / name).write_bytes(body)
        # Listed as "!ote0001.txt": a deleted short name loses its first byte.
        contents[name[1:]] = hashlib.sha256(body).hexdigest()
    mtools("mcopy", *[str(p) for p in sorted(src.iterdir())], "::/", image=image)
    mtools("mdel", *[f"::/n{name}" for name in contents], image=image)
    return image, contents


class InterruptTest(CliCase):
    def test_an_interrupted_recovery_keeps_only_complete_files(self):
        image, contents = build_many_files_image(self.temp, 300)
        for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
            with self.subTest(signal=sig):
                out = self.temp / f"out-{status}"
                printed, stderr, returncode = self.signal_while_recovering(
                    ["recover", image, "--to", out], sig)
                self.assertEqual(returncode, status, stderr)
                files = walk_files(out)
                self.assertGreater(len(files), 0)
                self.assertLess(len(files), len(contents))
                for path in files:
                    self.assertEqual(sha256_of(path), contents[path.name[1:]], path)
                self.assertEqual(printed[-1], f"Recovered {len(files)} of {len(contents)} "
                                              f"files to {out} (0 failed)")
                self.assertEqual(sorted(Path(p) for p in printed[:-1]), files)
                self.assertEqual(self.log_folders(), [])



# Names planted over long-name entries of the same length; each stays one file in DIR.
HOSTILE_NAMES = {
    "Ha1x": "../x", "Hb2": "a/b", "Hc": "..", "Hd3e4": "c\x01d\x1f\x7f", "He5": 'q"\\',
    "Hf6g": "..\\y", "Hg": "./", "Hh7i8": "\x1b[2J!",
}


def build_hostile_image(folder):
    image = folder / "hostile.img"
    subprocess.run(["mkfs.fat", "-C", "-F", "12", "-n", "HOSTILE", str(image), "2048"],
                   check=True, stdout=subprocess.DEVNULL)
    src = folder / "hostile-src"
    src.mkdir()
    for name in HOSTILE_NAMES:
        (src / name).write_bytes(f"content of {name}\n".encode())
    mtools("mcopy", *[str(src / n) for n in HOSTILE_NAMES], "::/", image=image)
    mtools("mdel", *[f"::/{n}" for n in HOSTILE_NAMES], image=image)
    data = bytearray(image.read_bytes())
    for old, new in HOSTILE_NAMES.items():
        # A name of up to five characters fills the first slot of its one long-name entry,
        # right after the sequence byte that the deletion set to 0xE5.
        assert len(old) == len(new) <= 5, old
        pattern = b"\xe5" + old.encode("utf-16-le")
        at = data.find(pattern)
        assert at > 0 and data.find(pattern, at + 1) < 0, old
        assert data[at + 11] == 0x0F, old  # the attribute byte of a long-name entry
        data[at + 1:at + len(pattern)] = new.encode("utf-16-le")
    image.write_bytes(bytes(data))
    return image


class HostileNameTest(CliCase):
    def test_names_from_the_disk_stay_inside_the_recovery_folder(self):
        image = build_hostile_image(self.temp)
        parent = self.temp / "parent"
        out = parent / "out"
        parent.mkdir()
        (parent / "keep.txt").write_text("mine")
        before = {p: p.stat().st_mtime_ns for p in self.temp.rglob("*")}
        run = self.run_cli("recover", image, "--to", out)
        self.assertEqual(run.returncode, 0, run.stderr)
        after = {p: p.stat().st_mtime_ns for p in self.temp.rglob("*")
                 if out not in p.parents and p != out}
        changed = {p for p in after if before.get(p) != after[p]}
        # Only the folders on the way to DIR (and the scan-log folder) change.
        self.assertEqual({p for p in changed if self.data_home not in p.parents
                          and p != self.data_home}, {parent})
        recovered = walk_files(out)
        self.assertEqual(len(recovered), len(HOSTILE_NAMES))
        for path in recovered:
            self.assertEqual(path.parent.parent, out)
            self.assertIn(path.read_bytes().decode().split()[-1], HOSTILE_NAMES)
        entries = self.json_lines(image)
        self.assertEqual(sorted(e["name"] for e in entries), sorted(HOSTILE_NAMES.values()))
        tree = self.json_lines(image, "--tree")
        self.assertEqual(len(tree), len(HOSTILE_NAMES))
        text = self.run_cli("list", image).stdout
        self.assertNotIn(b"\x1b", text)
        self.assertNotIn(b"\x01", text)


# Deleted files of the FAT32 volume that build_looping_fat32 damages, by folder and short name.
LOOPING_FAT32_FILES = {
    "keep/a.txt": 5000, "keep/sub/b.bin": 70000, "dotroot/c.txt": 3000,
    "loopa/loopb/d.txt": 3000, "self/e.txt": 3000,
}


def build_looping_fat32(folder):
    """A FAT32 volume whose folders point back: the "." of DOTROOT names the root, the ".." of
    LOOPA names its own child LOOPB, and SELF holds a subfolder ME that is SELF's own cluster and
    one, UP, that is the root.
    KEEP and KEEP/SUB are intact. Returns the image and the content of each deleted file."""
    image = folder / "looping.img"
    subprocess.run(["mkfs.fat", "-C", "-F", "32", "-n", "LOOPS", str(image), "40960"],
                   check=True, stdout=subprocess.DEVNULL)
    mtools("mmd", *[f"::/{d}" for d in ("KEEP", "KEEP/SUB", "DOTROOT", "LOOPA", "LOOPA/LOOPB",
                                         "SELF", "SELF/ME", "SELF/UP")], image=image)
    contents = {}
    for index, (path, size) in enumerate(LOOPING_FAT32_FILES.items()):
        contents[path] = random_bytes(size, seed=index)
        src = folder / f"src{index}"
        src.write_bytes(contents[path])
        mtools("mcopy", str(src), f"::/{path.upper()}", image=image)
    mtools("mdel", *[f"::/{p.upper()}" for p in contents], image=image)

    data = bytearray(image.read_bytes())
    bytes_per_sector, per_cluster, reserved, fats = struct.unpack_from("<HBHB", data, 11)
    fat_sectors, = struct.unpack_from("<I", data, 36)
    root, = struct.unpack_from("<I", data, 44)
    cluster_bytes = per_cluster * bytes_per_sector

    def entry(folder_cluster, short_name):
        start = ((reserved + fats * fat_sectors) * bytes_per_sector
                 + (folder_cluster - 2) * cluster_bytes)
        at = data.find(short_name.ljust(11).encode(), start, start + cluster_bytes)
        assert at >= 0 and (at - start) % 32 == 0, short_name
        return at

    def cluster_at(at):
        high, = struct.unpack_from("<H", data, at + 20)
        low, = struct.unpack_from("<H", data, at + 26)
        return high << 16 | low

    def point(at, cluster):
        struct.pack_into("<H", data, at + 20, cluster >> 16)
        struct.pack_into("<H", data, at + 26, cluster & 0xFFFF)

    dotroot, loopa, self_ = (cluster_at(entry(root, n)) for n in ("DOTROOT", "LOOPA", "SELF"))
    loopb = cluster_at(entry(loopa, "LOOPB"))
    point(entry(dotroot, "."), root)
    point(entry(loopa, ".."), loopb)
    point(entry(self_, "ME"), self_)
    point(entry(self_, "UP"), root)
    image.write_bytes(bytes(data))
    return image, contents


def random_bytes(size, seed):
    return random.Random(seed).randbytes(size)


class HostileLayoutTest(CliCase):
    """Images whose structures point back at themselves: every command ends, and what they
    hold is listed once, where it is."""

    def test_folders_pointing_back_list_once_and_recover_exactly(self):
        image, contents = build_looping_fat32(self.temp)
        folders = {"/" + p.rsplit("/", 1)[0] + "/" for p in contents}
        for deep in ([], ["--deep", "--no-resume"]):
            with self.subTest(deep=deep):
                entries = self.json_lines(image, *deep)
                self.assertEqual(sorted(e["path"] for e in entries), sorted(folders))
                tree = self.json_lines(image, "--tree", *deep)
                paths = [e["path"] + e["name"] + ("/" if e["folder"] else "") for e in tree]
                self.assertEqual(len(paths), len(set(paths)), paths)
                wanted = {"/" + p.rsplit("/", 1)[0] + "/" + "!" for p in contents}
                self.assertEqual({e["path"] + e["name"][:1] for e in tree if not e["folder"]},
                                 wanted)
                for record in tree:
                    self.assertEqual(record["depth"], record["path"].count("/") - 1, record)
                out = self.temp / f"out{len(deep)}"
                run = self.run_cli("recover", image, "--to", out, *deep)
                self.assertEqual(run.returncode, 0, run.stderr)
                got = sorted(sha256_of(f) for f in walk_files(out))
                self.assertEqual(got, sorted(hashlib.sha256(c).hexdigest()
                                             for c in contents.values()))


class RecoveryFolderRefusalTest(CliCase):
    def test_a_folder_inside_the_scan_log_folder_is_refused(self):
        logs = self.data_home / "QuillonTorvane" / "ScanLog"
        for out in (logs, logs / "recovered"):
            with self.subTest(out=out):
                run = self.run_cli("recover", FIXTURES / "fat16.img", "--to", out)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(b"inside the scan-log folder", run.stderr)
                self.assertEqual(run.stdout, b"")
                self.assertFalse((logs / "recovered").exists())
                self.assertFalse(any(p.name in CATEGORIES for p in logs.rglob("*")))

    def test_a_category_folder_that_is_a_link_is_not_followed(self):
        out = self.temp / "out"
        elsewhere = self.temp / "elsewhere"
        out.mkdir()
        elsewhere.mkdir()
        (out / "document").symlink_to(elsewhere)
        run = self.run_cli("recover", FIXTURES / "fat16.img", "--to", out)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(list(elsewhere.iterdir()), [])
        refused = [line for line in run.stderr.decode().splitlines() if "symbolic link" in line]
        documents = [p for p in recoverable(read_manifest("fat16"))
                     if CATEGORY_OF_EXTENSION[p["path"].rsplit(".", 1)[1].lower()] == "document"]
        self.assertTrue(documents)
        self.assertGreaterEqual(len(refused), len(documents), run.stderr)
        for line in refused:
            self.assertTrue(line.startswith(f"torvane-cli: {out / 'document'}/"), line)
        # The files of the other categories are there as usual.
        self.assertTrue(walk_files(out / "photo"))


def can_use_loop_devices():
    return os.geteuid() == 0 and shutil.which("losetup") and shutil.which("partx")


class LoopDisk:
    """A loop device over a disk image (read-only unless asked), with its partition nodes."""

    def __init__(self, image, read_only=True):
        self.image = image
        self.read_only = read_only
        self.path = None

    def __enter__(self):
        self.path = subprocess.run(["losetup", "-f", "--show", *(["-r"] if self.read_only else []),
                                    str(self.image)], check=True,
                                   capture_output=True, text=True).stdout.strip()
        subprocess.run(["partx", "-a", self.path], capture_output=True)
        deadline = time.monotonic() + 10
        while not Path(self.partition(1)).exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        subprocess.run(["partx", "-d", self.path], capture_output=True)
        subprocess.run(["losetup", "-d", self.path], capture_output=True)

    def partition(self, number):
        return f"{self.path}p{number}"


@unittest.skipUnless(can_use_loop_devices(), "needs root, losetup and partx")
class BlockDeviceTest(CliCase):
    def make_disk(self, volume):
        disk = self.temp / "disk.img"
        sectors = volume.stat().st_size // 512
        with open(disk, "wb") as f:
            f.truncate((2048 + sectors + 2048) * 512)
        subprocess.run(["sfdisk", "-q", str(disk)], input=f"2048,{sectors},6\n", text=True,
                       check=True, capture_output=True)
        with open(volume, "rb") as src, open(disk, "r+b") as dst:
            dst.seek(2048 * 512)
            shutil.copyfileobj(src, dst)
        return disk

    def test_a_partition_node_recovers_what_the_image_holds(self):
        disk = self.make_disk(FIXTURES / "fat16.img")
        with LoopDisk(disk) as loop:
            self.assertTrue(Path(loop.partition(1)).exists(), "no partition node")
            out = self.temp / "out"
            run = self.run_cli("recover", loop.partition(1), "--to", out)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assert_recovered(out, read_manifest("fat16"))
            reference = self.temp / "reference"
            self.assertEqual(self.run_cli("recover", FIXTURES / "fat16.img", "--to",
                                          reference).returncode, 0)
            self.assertEqual(sorted(p.relative_to(out) for p in walk_files(out)),
                             sorted(p.relative_to(reference) for p in walk_files(reference)))

            run = self.run_cli("scan", loop.path)
            self.assertEqual(run.returncode, 1)
            self.assertIn(f"use one of its partitions: {loop.partition(1)}", run.stderr.decode())

    def test_a_folder_on_the_source_partition_is_refused_without_force(self):
        # NTFS through FUSE: the kernel here may lack FAT, and the check must see through the
        # FUSE mount to the device its source names.
        disk = self.make_disk(FIXTURES / "ntfs512.img")
        with LoopDisk(disk) as loop:
            mount_point = self.temp / "mnt"
            mount_point.mkdir()
            subprocess.run(["ntfs-3g", "-o", "ro", loop.partition(1), str(mount_point)],
                           check=True, capture_output=True)
            try:
                target = mount_point / "recovered"
                run = self.run_cli("recover", loop.partition(1), "--to", target)
                self.assertEqual(run.returncode, 1)
                message = run.stderr.decode()
                self.assertIn("device being recovered from", message)
                self.assertIn("--force", message)
                self.assertFalse(target.exists())
                self.assertEqual(self.log_folders(), [], "the refusal came after the scan")
                run = self.run_cli("list", loop.partition(1), "--types", "document")
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(b"tiny deleted.txt", run.stdout)
            finally:
                subprocess.run(["umount", str(mount_point)], check=True)



def documented_truth(image_folder):
    """Rows of documented-truth.tsv: the documented path, size, md5 and sha256 of each file."""
    rows = []
    for line in (image_folder / "documented-truth.tsv").read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            continue
        path, _entry, size, md5, sha256 = line.split("\t")[:5]
        if not path.endswith("\\") and ":" not in path:  # folders and alternate streams
            rows.append({"name": path.rsplit("\\", 1)[1], "size": int(size), "md5": md5,
                         "sha256": sha256})
    return rows


def contiguous_md5s(image_folder):
    """The MD5s the documentation gives for fragmented files read on from their first cluster."""
    for line in (image_folder / "documented-truth.tsv").read_text(encoding="utf-8").splitlines():
        if "assumes deleted files are contiguous" in line:
            pieces = line.split(": ", 1)[1].split(" (")[0].split(", ")
            return dict(piece.split(" ") for piece in pieces)
    return {}


def md5_of(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "md5").hexdigest()


class ThirdPartyImageTest(CliCase):
    """Images made on other systems and tools, recovered against their own documentation."""

    def setUp(self):
        super().setUp()
        if not TESTDATA.is_dir():
            self.skipTest(f"no third-party images at {TESTDATA}")

    def recovered_by_name(self, image):
        out = self.temp / "out"
        run = self.run_cli("recover", image, "--to", out)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.log_folders(), [])
        return {path.name: path for path in walk_files(out)}

    def find(self, recovered, name):
        for listed, path in recovered.items():
            if same_name(listed, name):
                return path
        self.fail(f"{name} was not recovered; got {sorted(recovered)}")

    def test_ntfs_files_deleted_on_windows_come_back_intact(self):
        # Resident, fragmented, inside deleted folders, and one whose folder record was reused.
        folder = TESTDATA / "dftt" / "7-ntfs-undel"
        recovered = self.recovered_by_name(folder / "7-ntfs-undel.dd")
        for documented in documented_truth(folder):
            with self.subTest(name=documented["name"]):
                path = self.find(recovered, documented["name"])
                self.assertEqual(sha256_of(path), documented["sha256"])

    def test_fat_files_deleted_on_windows_come_back_as_their_clusters_allow(self):
        # A deleted FAT file keeps only its first cluster: whole files come back intact, and
        # fragmented ones read on through the free clusters after it, which the documentation
        # names as the result of that reading.
        folder = TESTDATA / "dftt" / "6-fat-undel"
        recovered = self.recovered_by_name(folder / "6-fat-undel.dd")
        contiguous = contiguous_md5s(folder)
        self.assertEqual(len(contiguous), 3)
        for documented in documented_truth(folder):
            with self.subTest(name=documented["name"]):
                path = self.find(recovered, documented["name"])
                self.assertEqual(path.stat().st_size, documented["size"])
                expected = contiguous.get(documented["name"], documented["md5"])
                self.assertEqual(md5_of(path), expected)

    def test_fat32_file_in_a_deleted_folder_comes_back_intact(self):
        folder = TESTDATA / "fatcat" / "deleted-FAT32-compressed-only"
        image = self.temp / "deleted.img"
        with open(image, "wb") as out:
            subprocess.run(["gzip", "-dc", str(folder / "deleted.img.gz")], stdout=out, check=True)
        expected = {}
        for line in (folder / "expected-deleted-sha256.txt").read_text().splitlines():
            if not line.startswith("#"):
                path, _size, sha256, _md5 = line.split("\t")
                expected[path.rsplit("/", 1)[1]] = sha256
        self.assertTrue(expected)
        recovered = self.recovered_by_name(image)
        for name, sha256 in expected.items():
            self.assertEqual(sha256_of(self.find(recovered, name)), sha256)

    def test_volumes_without_deleted_data_recover_nothing_and_succeed(self):
        for image in ("dftt/5-fat-daylight/daylight.dd", "dftt/9-fat-label/9-fat-label.dd",
                      "dfir_ntfs/fat12/fat12.raw", "colinfinck-ntfs/testfs1/testfs1"):
            with self.subTest(image=image):
                out = self.temp / Path(image).name
                run = self.run_cli("recover", TESTDATA / image, "--to", out)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout.decode().splitlines()[-1],
                                 f"Recovered 0 of 0 files to {out} (0 failed)")

    def test_long_names_in_deleted_folders_are_listed(self):
        # Two deleted folders: one full of short names that lost their first byte, one whose
        # files kept their long names. All of them are empty files.
        run = self.run_cli("list", TESTDATA / "dfir_ntfs/fat_deleted_dir_2/fat_deleted_dir_2.raw",
                           "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = [json.loads(line) for line in run.stdout.decode().splitlines()]
        self.assertGreaterEqual(len(rows), 62)
        self.assertTrue(all(row["size"] == 0 for row in rows))
        self.assertLessEqual({"2.txt", "22.txt"}, {row["name"] for row in rows})

if __name__ == "__main__":
    unittest.main(verbosity=2)
