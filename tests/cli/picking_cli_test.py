#!/usr/bin/env python3
"""torvane-cli as a person uses it, with the real binary on the fixture images: picking files,
recovering into the original tree with the files' times, scans kept until dropped, output to
read, help, manual page and completion.

Environment: TORVANE_CLI, TORVANE_FIXTURE_DIR, TORVANE_DEEP_FIXTURE_DIR and TORVANE_BUILD_DIR
(for the install into a temporary prefix).
"""
import calendar
import fnmatch
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from cli_test import (CLI, FIXTURES, CliCase, build_looping_fat32, build_many_files_image,
                      read_manifest, recoverable, same_name, sha256_of, walk_files)

DEEP_FIXTURES = Path(os.environ.get("TORVANE_DEEP_FIXTURE_DIR", "build/fixtures/deep"))
BUILD = Path(os.environ.get("TORVANE_BUILD_DIR", "build"))
CARVED_NAME = re.compile(r"^(\d+)\.\w+$")


def read_bytes_so_far():
    """Bytes this process and its waited-for children have read (rchar of /proc/self/io):
    a command that sweeps a source reads at least its whole size."""
    fields = dict(line.split(": ") for line in Path("/proc/self/io").read_text().splitlines())
    return int(fields["rchar"])


def same_path(listed, planted):
    """Paths equal folder by folder, a deleted FAT short name losing its first byte."""
    a, b = listed.strip("/").split("/"), planted.strip("/").split("/")
    return len(a) == len(b) and all(map(same_name, a, b))


def printed_files(run):
    return sorted(Path(line) for line in run.stdout.decode().splitlines()[:-1])


class PickFilesTest(CliCase):
    def test_name_path_and_size_narrow_list_and_recover_alike(self):
        image = FIXTURES / "fat32.img"
        everything = self.json_lines(image)
        cases = [
            (["--name", "*.TXT"], lambda e: fnmatch.fnmatch(e["name"].lower(), "*.txt")),
            (["--name", "*.jpg", "--name", "*.png"],
             lambda e: e["name"].lower().endswith((".jpg", ".png"))),
            (["--min-size", "5k", "--max-size", "39.07K"],
             lambda e: 5 * 1024 <= e["size"] <= int(39.07 * 1024)),
            (["--path", "/Old Projects/**", "--name", "*.c"],
             lambda e: e["path"].startswith("/Old Projects/") and e["name"].endswith(".c")),
            (["--types", "photo", "--types", "video"], lambda e: e["category"] in ("photo", "video")),
            (["--path", "/Pictures", "--types", "photo", "--filter", "*.bin"],
             lambda e: e["path"].startswith("/Pictures/")),
            (["--path", "*/*.bin"], lambda e: e["name"].endswith(".bin") and e["path"] != "/"
             and e["path"].count("/") == 2),
        ]
        for options, wanted in cases:
            with self.subTest(options=options):
                listed = self.json_lines(image, *options)
                self.assertEqual(listed, [e for e in everything if wanted(e)])
                self.assertTrue(listed)
                out = self.temp / "out" / "-".join(options).replace("/", "_")
                run = self.run_cli("recover", image, "--to", out, *options)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(sorted(p.name for p in walk_files(out)),
                                 sorted(e["name"] for e in listed))

    def test_a_list_written_by_list_json_recovers_exactly_its_records(self):
        for image in ("fat32", "ntfs512"):
            with self.subTest(image=image):
                source = FIXTURES / f"{image}.img"
                lines = self.run_cli("list", source, "--json").stdout.decode().splitlines()
                kept = lines[::2]
                listing = self.temp / f"{image}.jsonl"
                listing.write_text("\n".join(kept) + "\n\n")
                out = self.temp / image
                run = self.run_cli("recover", source, "--from-list", listing, "--to", out)
                self.assertEqual(run.returncode, 0, run.stderr)
                wanted = sorted((json.loads(line)["name"], json.loads(line)["size"])
                                for line in kept)
                self.assertEqual(sorted((p.name, p.stat().st_size) for p in walk_files(out)),
                                 wanted)
                # A record the scan does not find is said and fails the run.
                other = json.loads(kept[0])
                other["entrySector"] += 1_000_000
                listing.write_text(kept[0] + "\n" + json.dumps(other) + "\n")
                run = self.run_cli("recover", source, "--from-list", listing,
                                   "--to", self.temp / f"{image}-2")
                self.assertEqual(run.returncode, 1)
                self.assertIn("1 of the 2 files of", run.stderr.decode())
                self.assertEqual(len(walk_files(self.temp / f"{image}-2")), 1)

    def test_bad_options_and_lists_are_refused_before_any_scan(self):
        image = FIXTURES / "fat16.img"
        bad = self.temp / "bad.jsonl"
        bad.write_text('{"name":"a.txt","path":"/","size":1,"entrySector":2}\n{"name":"b"}\n')
        cases = [
            (["list", image, "--min-size", "lots"], "--min-size takes a size"),
            (["list", image, "--max-size", "1.5"], "--max-size takes a size"),
            (["list", image, "--min-size", "2M", "--max-size", "1M"], "no file can match"),
            (["list", image, "--deleted-only", "--all"], "cannot be combined"),
            (["list", image, "--name", ""], "--name needs a pattern"),
            (["list", image, "--tree", "--name", "*.c"], "do not apply to --tree"),
            (["list", image, "--keep-paths"], "--keep-paths does not apply to list"),
            (["list", image, "--rescan"], "add --deep"),
            (["list", image, "--map", bad, "--no-map"], "--map and --no-map cannot be combined"),
            (["image", image, self.temp / "i.img", "--no-map"], "--no-map does not apply to image"),
            (["recover", image, "--to", self.temp / "o", "--from-list", bad],
             f"{bad}, line 2: it lacks one of"),
            (["recover", image, "--to", self.temp / "o", "--from-list", self.temp / "none"],
             "cannot read the list"),
            (["scans", "--drop", "7", "--drop-all"], "cannot be combined"),
            (["help", "frobnicate"], "no command 'frobnicate'"),
        ]
        self.assert_refused(cases)
        self.assertEqual(self.log_folders(), [])


class KeepPathsTest(CliCase):
    def test_keep_paths_gives_back_the_original_tree_byte_for_byte(self):
        for image in ("fat32", "ntfs512"):
            with self.subTest(image=image):
                out = self.temp / image
                run = self.run_cli("recover", FIXTURES / f"{image}.img", "--keep-paths",
                                   "--to", out)
                self.assertEqual(run.returncode, 0, run.stderr)
                files = walk_files(out)
                self.assertEqual(printed_files(run), files)
                for planted in recoverable(read_manifest(image)):
                    # The record of a file in /Gone/ lost its folder: it comes back elsewhere.
                    moved = planted["path"].startswith("/Gone/")
                    matches = [p for p in files
                               if (moved or same_path(str(p.relative_to(out)), planted["path"]))
                               and sha256_of(p) == planted["sha256"]]
                    self.assertTrue(matches, planted["path"])

    def test_a_folder_given_by_path_comes_back_as_a_tree(self):
        out = self.temp / "out"
        run = self.run_cli("recover", FIXTURES / "fat32.img", "--keep-paths",
                           "--path", "/Old Projects/**", "--to", out)
        self.assertEqual(run.returncode, 0, run.stderr)
        planted = sorted((p["path"], p["sha256"]) for p in read_manifest("fat32")
                         if p["path"].startswith("/Old Projects/") and not p["folder"])
        got = [("/" + str(p.relative_to(out)), sha256_of(p)) for p in walk_files(out)]
        self.assertEqual(len(got), len(planted))
        for want_path, want_sha in planted:
            self.assertTrue([path for path, sha in got
                             if same_path(path, want_path) and sha == want_sha], want_path)

    def test_carved_files_go_below_carved_and_folders_stay_inside_the_target(self):
        out = self.temp / "carved"
        run = self.run_cli("recover", DEEP_FIXTURES / "planted_raw.img", "--deep",
                           "--keep-paths", "--to", out)
        self.assertEqual(run.returncode, 0, run.stderr)
        files = walk_files(out)
        self.assertTrue(files)
        for path in files:
            self.assertEqual(path.parent.parent, out / "carved", path)
            self.assertRegex(path.name, CARVED_NAME)
        image, _ = build_looping_fat32(self.temp)
        out = self.temp / "looping"
        run = self.run_cli("recover", image, "--keep-paths", "--to", out)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(walk_files(out))
        self.assertTrue(all(out in p.resolve().parents for p in walk_files(out)))

    def test_copies_take_the_last_write_time_of_their_file(self):
        """FAT times are the writer's local time, so they follow the zone the tool runs in;
        NTFS times are UTC."""
        for image, local in (("fat32", True), ("ntfs512", False)):
            with self.subTest(image=image):
                entries = {e["name"]: e for e in self.json_lines(FIXTURES / f"{image}.img")}
                out = self.temp / image
                zone = dict(self.env(), TZ="XYZ-2")  # two hours east of UTC
                run = subprocess.run([CLI, "recover", FIXTURES / f"{image}.img", "--to", out],
                                     capture_output=True, env=zone, stdin=subprocess.DEVNULL)
                self.assertEqual(run.returncode, 0, run.stderr)
                for path in walk_files(out):
                    listed = calendar.timegm(time.strptime(entries[path.name]["modified"],
                                                           "%Y-%m-%dT%H:%M:%S"))
                    self.assertEqual(int(path.stat().st_mtime), listed - (7200 if local else 0),
                                     path)
                untimed = self.temp / f"{image}-now"
                started = time.time()
                run = self.run_cli("recover", FIXTURES / f"{image}.img", "--no-times",
                                   "--to", untimed)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(all(p.stat().st_mtime >= started - 5 for p in walk_files(untimed)))


class KeptScansTest(CliCase):
    def scans(self):
        run = self.run_cli("scans")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.decode().splitlines()
        if lines == ["No scans are kept."]:
            return []
        self.assertEqual(lines[0].split("\t"), ["ID", "KIND", "DATE", "FOUND", "LOG SIZE",
                                                "STATE", "SOURCE"])
        return [dict(zip(("id", "kind", "date", "found", "log", "state", "source"),
                         line.split("\t"))) for line in lines[1:]]

    def run_counting_sweeps(self, source, *args):
        before = read_bytes_so_far()
        run = self.run_cli(*args)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run, read_bytes_so_far() - before >= source.stat().st_size

    def test_one_deep_scan_serves_scan_list_and_recover_until_dropped(self):
        source = self.temp / "formatted.img"
        shutil.copyfile(DEEP_FIXTURES / "reformatted_fat32.img", source)
        sweeps = []
        steps = [("scan", source, "--deep"), ("list", source, "--deep", "--json"),
                 ("recover", source, "--deep", "--to", self.temp / "out")]
        for args in steps:
            run, swept = self.run_counting_sweeps(source, *args)
            sweeps.append(swept)
            if args[0] != "scan":
                self.assertRegex(run.stderr.decode(),
                                 r"using the finished deep scan of \d{4}-\d\d-\d\d \d\d:\d\d ")
        self.assertEqual(sweeps, [True, False, False])
        self.assertTrue(walk_files(self.temp / "out"))
        kept = self.scans()
        self.assertEqual(len(kept), 1, kept)
        self.assertEqual((kept[0]["kind"], kept[0]["state"], kept[0]["source"]),
                         ("deep", "finished", str(source)))
        self.assertRegex(kept[0]["date"], r"^\d{4}-\d\d-\d\d \d\d:\d\d ")
        # --rescan sweeps again and replaces the kept scan.
        run, swept = self.run_counting_sweeps(source, "list", source, "--deep", "--rescan")
        self.assertTrue(swept)
        self.assertIn("replaced the kept deep scan", run.stderr.decode())
        self.assertEqual(len(self.scans()), 1)
        # A fast scan kept by scan shows beside it; dropping one leaves the other.
        self.assertEqual(self.run_cli("scan", FIXTURES / "fat16.img").returncode, 0)
        kept = self.scans()
        self.assertEqual([(k["kind"], k["source"]) for k in kept],
                         [("deep", str(source)), ("fast", str(FIXTURES / "fat16.img"))])
        self.assertEqual(kept[1]["found"], str(len(self.json_lines(FIXTURES / "fat16.img"))))
        run = self.run_cli("scans", "--drop", kept[0]["id"])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual([k["kind"] for k in self.scans()], ["fast"])
        run = self.run_cli("scans", "--drop", "999")
        self.assertEqual(run.returncode, 1)
        self.assertIn("no kept scan has the ID 999", run.stderr.decode())
        self.assertEqual(self.run_cli("scans", "--drop-all").returncode, 0)
        self.assertEqual(self.scans(), [])
        self.assertEqual(self.log_folders(), [])
        _, swept = self.run_counting_sweeps(source, "list", source, "--deep")
        self.assertTrue(swept)

    def test_an_interrupted_recovery_keeps_its_deep_scan(self):
        image, contents = build_many_files_image(self.temp, 300)
        _, stderr, returncode = self.signal_while_recovering(
            ["recover", image, "--deep", "--to", self.temp / "out"], signal.SIGINT)
        self.assertEqual(returncode, 130, stderr)
        self.assertLess(len(walk_files(self.temp / "out")), len(contents))
        self.assertEqual([(k["kind"], k["state"]) for k in self.scans()], [("deep", "finished")])
        _, swept = self.run_counting_sweeps(image, "list", image, "--deep")
        self.assertFalse(swept)


class ReadableOutputTest(CliCase):
    def test_the_list_has_a_header_human_sizes_and_a_legend(self):
        for image, zone in (("fat32", "local time"), ("ntfs512", "UTC")):
            with self.subTest(image=image):
                source = FIXTURES / f"{image}.img"
                entries = self.json_lines(source)
                lines = self.run_cli("list", source).stdout.decode().splitlines()
                self.assertEqual(lines[0].split(), ["NAME", "SIZE", "MODIFIED", f"({zone})",
                                                    "CREATED", f"({zone})", "FOLDER", "CONTENT"]
                                 if zone == "UTC" else
                                 ["NAME", "SIZE", "MODIFIED", "(local", "time)", "CREATED",
                                  "(local", "time)", "FOLDER", "CONTENT"])
                self.assertTrue(lines[-2].startswith(f"{len(entries)} files. Content ok: "))
                rows = [line.split("\t") for line in lines if line.startswith("    ")][1:]
                self.assertEqual(len(rows), len(entries))
                for row, entry in zip(rows, entries):
                    self.assertEqual(row[0].strip(), entry["name"])
                    if entry["size"] < 1024:
                        self.assertEqual(row[1], f"{entry['size']} Bytes")
                    else:
                        self.assertRegex(row[1], r"^\d+\.\d\d (KiB|MiB|GiB)$")
                raw = self.run_cli("list", source, "--bytes").stdout.decode().splitlines()
                sizes = [line.split("\t")[1] for line in raw if line.startswith("    ")][1:]
                self.assertEqual(sizes, [str(e["size"]) for e in entries])

    def test_carved_names_are_listed_by_their_number(self):
        entries = self.json_lines(DEEP_FIXTURES / "planted_raw.img", "--deep")
        by_type = {}
        for entry in entries:
            by_type.setdefault(entry["type"], []).append(int(CARVED_NAME.match(entry["name"])[1]))
        self.assertTrue(any(len(numbers) > 2 for numbers in by_type.values()))
        for numbers in by_type.values():
            self.assertEqual(numbers, sorted(numbers))

    def test_a_fast_scan_that_finds_nothing_points_to_deep(self):
        run = self.run_cli("list", DEEP_FIXTURES / "reformatted_fat32.img")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.decode(), "No files found.\n")
        self.assertIn("a deep scan (--deep)", run.stderr.decode())
        run = self.run_cli("recover", DEEP_FIXTURES / "reformatted_fat32.img",
                           "--to", self.temp / "out")
        self.assertIn("a deep scan (--deep)", run.stderr.decode())
        # A selection that takes nothing is no reason for the hint, nor are narrowed types.
        for args in ((FIXTURES / "fat16.img", "--name", "nothing-like-this"),
                     (DEEP_FIXTURES / "reformatted_fat32.img", "--types", "audio")):
            run = self.run_cli("list", *args)
            self.assertEqual(run.stdout.decode(), "No files found.\n")
            self.assertEqual(run.stderr, b"")

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root for a loop device and setpriv to drop the rights")
    def test_a_device_the_user_may_not_read_asks_for_sudo(self):
        loop = subprocess.run(["losetup", "-f", "--show", "-r", str(FIXTURES / "fat16.img")],
                              check=True, capture_output=True).stdout.decode().strip()
        try:
            self.temp.chmod(0o755)
            self.data_home.chmod(0o777)
            run = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                  CLI, "list", loop], capture_output=True, env=self.env(),
                                 stdin=subprocess.DEVNULL)
        finally:
            subprocess.run(["losetup", "-d", loop], check=True)
        self.assertEqual(run.returncode, 1)
        said = run.stderr.decode()
        self.assertIn(f"cannot read {loop}: ", said)
        self.assertIn("run the command with sudo", said)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to mount a small tmpfs")
    def test_a_full_target_leaves_no_partial_file_unless_asked(self):
        target = self.temp / "small"
        target.mkdir()
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(target)],
                       check=True)
        try:
            sizes = {e["name"]: e["size"] for e in self.json_lines(FIXTURES / "ntfs64k.img")}
            self.assertGreater(sum(sizes.values()), 1 << 20)
            for keep in (False, True):
                with self.subTest(keep_partial=keep):
                    out = target / f"out-{keep}"
                    run = self.run_cli("recover", FIXTURES / "ntfs64k.img", "--to", out,
                                       *(["--keep-partial"] if keep else []))
                    self.assertEqual(run.returncode, 1)
                    said = run.stderr.decode().splitlines()
                    self.assertTrue(said)
                    files = walk_files(out)
                    whole = [p for p in files if p.stat().st_size == sizes[p.name]]
                    cut = [p for p in files if p.stat().st_size != sizes[p.name]]
                    self.assertEqual(sorted(printed_files(run)), sorted(whole))
                    if keep:
                        self.assertTrue(cut)
                        for path in cut:
                            self.assertIn(f"{path} (partial file kept): ", "\n".join(said))
                        self.assertIn(f"{len(cut)} of them kept as partial files",
                                      run.stdout.decode())
                    else:
                        self.assertEqual(cut, [])
                        self.assertTrue(all("(not finished, deleted): " in line
                                            for line in said), said)
                    shutil.rmtree(out)
        finally:
            subprocess.run(["umount", str(target)], check=True)


def man_fields(page, section):
    """The field names a JSON Lines section of the manual page lists."""
    text = page.split(f".SS {section}\n", 1)[1]
    text = re.split(r"\n\.S[SH] ", text, 1)[0]
    return re.findall(r"^\.TP\n\.B (\w+)$", text, re.M)


class ManualAndCompletionTest(CliCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = Path(tempfile.mkdtemp(prefix="torvane-install-"))
        subprocess.run(["cmake", "--install", str(BUILD / "src" / "cli"), "--prefix",
                        str(cls.prefix)], check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def complete(self, line):
        """What bash completion offers for `line` with the installed completion file."""
        script = (f"source {self.prefix}/share/bash-completion/completions/torvane-cli\n"
                  f"COMP_LINE='{line}'; read -ra COMP_WORDS <<< \"$COMP_LINE\"\n"
                  "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                  "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _torvane_cli\n"
                  "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
        here = self.temp / "here"
        here.mkdir(exist_ok=True)
        # The completion asks the tool itself for the disk:N sources.
        path = f"{Path(CLI).resolve().parent}:{os.environ['PATH']}"
        run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script],
                             capture_output=True, env=dict(self.env(), PATH=path), cwd=here)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout.decode().split()

    def test_each_command_has_its_help(self):
        for command in ("info", "scan", "list", "recover", "disks", "image", "scans"):
            with self.subTest(command=command):
                named = self.run_cli("help", command)
                asked = self.run_cli(command, "--help")
                self.assertEqual((named.returncode, asked.returncode), (0, 0))
                self.assertEqual(named.stdout, asked.stdout)
                self.assertTrue(named.stdout.decode().startswith(
                    f"Usage: torvane-cli {command}"))
                # Every option completion offers is explained in the command's help.
                for option in self.complete(f"torvane-cli {command} x --"):
                    if option != "--help":
                        self.assertIn(option, named.stdout.decode())

    def test_the_manual_page_is_installed_and_renders(self):
        page = self.prefix / "share" / "man" / "man1" / "torvane-cli.1"
        run = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True,
                             env=dict(self.env(), MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, b"")
        text = re.sub(r".\x08", "", run.stdout.decode())  # overstrike for bold and underline
        self.assertIn("'/Old Projects/**'", text)
        for heading in ("NAME", "SYNOPSIS", "PICKING FILES", "JSON LINES", "EXIT STATUS"):
            self.assertIn(heading, text)
        self.assertTrue((self.prefix / "share" / "zsh" / "site-functions" / "_torvane-cli")
                        .is_file())

    def test_bash_completes_commands_options_and_values(self):
        cases = [
            ("torvane-cli rec", ["recover"]),
            ("torvane-cli s", ["scan", "scans"]),
            ("torvane-cli recover x.img --keep-p", ["--keep-partial", "--keep-paths"]),
            ("torvane-cli list x.img --ty", ["--types"]),
            ("torvane-cli recover x.img --types ph", ["photo"]),
            ("torvane-cli help re", ["recover"]),
            ("torvane-cli scans --d", ["--drop", "--drop-all"]),
        ]
        for line, wanted in cases:
            with self.subTest(line=line):
                self.assertEqual(sorted(self.complete(line)), wanted)
        (self.temp / "here").mkdir(exist_ok=True)
        (self.temp / "here" / "disk.img").write_bytes(b"")

        def disk_sources():
            disks = self.run_cli("disks", "--all", "--json").stdout.decode().splitlines()
            return sorted({json.loads(line)["source"] for line in disks
                           if json.loads(line)["kind"] == "disk"})

        # Other tests attach and detach loop devices meanwhile: compare when the disks held still.
        for _ in range(20):
            before = disk_sources()
            completed = sorted(self.complete("torvane-cli list d"))
            if disk_sources() == before:
                break
        self.assertEqual(completed, sorted(before + ["disk.img"]))

    def test_the_json_fields_the_manual_lists_are_those_the_tool_writes(self):
        page = (self.prefix / "share" / "man" / "man1" / "torvane-cli.1").read_text()
        grouped = self.json_lines(FIXTURES / "fat16.img")
        tree = self.json_lines(FIXTURES / "fat16.img", "--tree")
        written = {key for entry in grouped + tree for key in entry}
        self.assertEqual(set(man_fields(page, r"list \-\-json")), written)
        run = self.run_cli("disks", "--all", "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        records = [json.loads(line) for line in run.stdout.decode().splitlines()]
        if not records:
            self.skipTest("no disks to list here")
        self.assertEqual(set(man_fields(page, r"disks \-\-json")),
                         {key for record in records for key in record})


if __name__ == "__main__":
    unittest.main(verbosity=2)
