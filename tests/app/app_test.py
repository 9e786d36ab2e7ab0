#!/usr/bin/env python3
"""The desktop program `torvane` as a user starts it: one instance, crash reports, the tidy-up at
exit, the program folder and the installed files.

Each test runs the real binary offscreen (QT_QPA_PLATFORM=offscreen) in its own folders, with
TORVANE_TEST_LOG=1 so that the program reports what it did on stderr ("torvane-test: ..." lines).
    app_test.py GROUP      runs one test class (ctest runs each group as its own test)
Environment: TORVANE_APP (the binary), TORVANE_BUILD_DIR (for the install test).
"""
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

APP = pathlib.Path(os.environ.get("TORVANE_APP", "build/src/app/torvane")).resolve()
BUILD_DIR = pathlib.Path(os.environ.get("TORVANE_BUILD_DIR", "build"))
SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
WAIT_SECONDS = 30


class Sandbox:
    """Private runtime, config and data folders and a working folder for one test."""

    def __init__(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="torvane-app-test-"))
        self.runtime = self.root / "runtime"
        self.runtime.mkdir(mode=0o700)
        self.config = self.root / "config"
        self.data = self.root / "data"
        self.work = self.root / "work"
        self.work.mkdir()
        self.processes = []

    def env(self, **extra):
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "TORVANE_TEST_LOG": "1",
            "XDG_RUNTIME_DIR": str(self.runtime),
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_DATA_HOME": str(self.data),
            # Qt and the font libraries keep caches to the end of the process.
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        env.update(extra)
        return env

    def start(self, *args, app=APP, **extra):
        log = self.root / f"stderr-{len(self.processes)}.log"
        process = subprocess.Popen([str(app), *args], cwd=self.work, env=self.env(**extra),
                                   stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        process.log = log
        self.processes.append(process)
        return process

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def events(process):
    return [line[len("torvane-test: "):] for line in process.log.read_text().splitlines()
            if line.startswith("torvane-test: ")]


def wait_for_event(process, wanted, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = [event for event in events(process) if event.startswith(wanted)]
        if found:
            return found[0]
        if process.poll() is not None:
            break
        time.sleep(0.05)
    raise AssertionError(f"no '{wanted}' from the program; it said:\n{process.log.read_text()}")


def finish(process, seconds=WAIT_SECONDS):
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        raise AssertionError(f"the program did not end; it said:\n{process.log.read_text()}")


def process_names():
    names = {}
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                names[int(entry.name)] = (entry / "comm").read_text().strip()
            except OSError:
                pass
    return names


class AppTestCase(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()
        self.addCleanup(self.box.close)

    def start_first(self, *args, **extra):
        first = self.box.start(*args, **extra)
        wait_for_event(first, "window shown")
        return first

    def quit(self, process):
        process.send_signal(signal.SIGTERM)
        self.assertEqual(finish(process), 0)
        self.assertIn("shut down", events(process))


class SingleInstanceTest(AppTestCase):
    def test_second_start_brings_the_first_window_up_and_ends(self):
        first = self.start_first("--image", "/tmp/some disk.img")
        self.assertIn("image /tmp/some disk.img", events(first))
        for _ in range(2):
            second = self.box.start()
            self.assertEqual(finish(second, 10), 0)
            self.assertIn("other shown", events(second))
            self.assertNotIn("window shown", events(second))
        self.assertEqual([e for e in events(first) if e == "raised"], ["raised", "raised"])
        self.assertIsNone(first.poll())
        self.quit(first)

    def test_second_start_while_the_first_has_no_window_shows_the_running_message(self):
        first = self.box.start(TORVANE_TEST_WINDOW_DELAY_MS="20000")
        wait_for_event(first, "language")  # past the lock, listening, window not made
        second = self.box.start()
        self.assertEqual(finish(second), 0)
        self.assertEqual(events(second)[-2:], ["message Quillon Torvane is running.",
                                               "message closed"])
        self.assertNotIn("raised", events(first))
        self.quit(first)

    def test_a_first_instance_that_does_not_answer_does_not_hold_up_the_second(self):
        first = self.start_first()
        first.send_signal(signal.SIGSTOP)
        try:
            second = self.box.start()
            self.assertEqual(finish(second), 0)
            self.assertEqual(events(second)[-2:], ["message Quillon Torvane is running.",
                                                   "message closed"])
        finally:
            first.send_signal(signal.SIGCONT)
        self.quit(first)

    def test_the_lock_of_a_killed_instance_does_not_block_the_next_start(self):
        first = self.start_first()
        first.kill()
        first.wait()
        self.assertTrue(list(self.box.runtime.glob("*.lock")), "the killed instance left no lock")
        again = self.start_first()
        # ... and it answers the next start, so its socket replaced the stale one.
        third = self.box.start()
        self.assertEqual(finish(third), 0)
        self.assertIn("other shown", events(third))
        self.quit(again)


class X11WindowTest(AppTestCase):
    """Under a real X server (ctest runs this group in xvfb-run): the window as X sees it."""

    def windows(self):
        found = subprocess.run(["xdotool", "search", "--name", "^Free Torvane$"],
                               capture_output=True, text=True)
        return found.stdout.split()

    def test_one_window_titled_free_torvane_also_after_a_second_start(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("needs an X server (run under xvfb-run)")
        first = self.start_first(QT_QPA_PLATFORM="xcb")
        windows = self.windows()
        self.assertEqual(len(windows), 1)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", windows[0]],
                                  capture_output=True, text=True, check=True).stdout
        width, height = map(int, re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
        self.assertGreaterEqual((width, height), (1000, 650))
        # Centred on the 1400 x 900 screen that xvfb-run gives (there is no window manager).
        x, y = map(int, re.search(r"Position: (\d+),(\d+)", geometry).groups())
        self.assertEqual((x + width // 2, y + height // 2), (700, 450))
        icon = subprocess.run(["xprop", "-id", windows[0], "_NET_WM_ICON"],
                              capture_output=True, text=True).stdout
        self.assertIn("Icon (16 x 16)", icon)  # the program's own icon, built in
        second = self.box.start(QT_QPA_PLATFORM="xcb")
        self.assertEqual(finish(second), 0)
        self.assertIn("raised", events(first))
        self.assertEqual(self.windows(), windows)
        self.quit(first)


class StartFailureTest(AppTestCase):
    def test_missing_picture_readers_end_the_start_with_the_message_and_status_0(self):
        for formats in ("png,gif", "jpeg", ""):
            with self.subTest(formats=formats):
                process = self.box.start(TORVANE_TEST_IMAGE_FORMATS=formats)
                self.assertEqual(finish(process), 0)
                self.assertEqual(events(process)[-2:], [
                    "message COM component registration failed, the application can not "
                    "complete initialization!", "message closed"])
                self.assertNotIn("window shown", events(process))

    def test_an_unknown_option_is_refused(self):
        process = self.box.start("--no-such-option")
        self.assertEqual(finish(process), 2)
        self.assertIn("no-such-option", process.log.read_text())


class CrashReportTest(AppTestCase):
    NAME = re.compile(r"^(\d{4})-([1-9]|1[0-2])-([1-9]|[12]\d|3[01])&"
                      r"(\d|1\d|2[0-3])-(\d|[1-5]\d)-(\d|[1-5]\d)\.dmp$")

    def test_a_fatal_signal_writes_the_report_and_ends_the_process_by_that_signal(self):
        for number, name in ((signal.SIGSEGV, "SIGSEGV"), (signal.SIGABRT, "SIGABRT"),
                             (signal.SIGFPE, "SIGFPE")):
            with self.subTest(signal=name):
                folder = self.box.work / "D-Error"
                shutil.rmtree(folder, ignore_errors=True)
                before = time.localtime()
                process = self.box.start(TORVANE_TEST_CRASH=str(int(number)))
                self.assertEqual(finish(process), -int(number))
                reports = list(folder.iterdir())
                self.assertEqual(len(reports), 1, reports)
                match = self.NAME.match(reports[0].name)
                self.assertTrue(match, reports[0].name)
                self.assertEqual(int(match.group(1)), before.tm_year)
                self.assertEqual(int(match.group(2)), before.tm_mon)
                text = reports[0].read_text()
                self.assertIn(f"Signal: {int(number)} ({name})\n", text)
                self.assertRegex(text, rf"\nThread: {process.pid}\n")
                frames = text.split("Backtrace:\n", 1)[1].splitlines()
                self.assertGreater(len(frames), 2)
                self.assertTrue(any("torvane(" in frame for frame in frames), frames)


class ShutdownTest(AppTestCase):
    def test_only_the_players_the_program_started_are_stopped_and_the_media_file_goes(self):
        # Two processes of the same name: the program starts one, someone else the other.
        player = self.box.root / "mpv"
        shutil.copy("/bin/sleep", player)
        foreign = subprocess.Popen([str(player), "60"])
        self.addCleanup(lambda: (foreign.kill(), foreign.wait()))
        media = self.box.data / "QuillonTorvane/ScanLog/.tmp.avi"
        media.parent.mkdir(parents=True)
        media.write_bytes(b"RIFF")
        picture = media.with_name(".tmp.jpg")
        picture.write_bytes(b"\xff\xd8")

        first = self.box.start(TORVANE_TEST_PLAYER=str(player))
        own = int(wait_for_event(first, "player ").split()[1])
        self.assertEqual(process_names().get(own), "mpv")
        self.quit(first)

        self.assertFalse(own in process_names(), "the player the program started still runs")
        self.assertIsNone(foreign.poll(), "a player the program did not start was stopped")
        self.assertFalse(media.exists())
        self.assertTrue(picture.exists())  # the picture preview file is not the shell's

    def test_a_missing_media_file_is_fine(self):
        self.quit(self.start_first())


class AppDirectoryTest(AppTestCase):
    def test_the_program_folder_of_a_folder_with_a_space(self):
        folder = self.box.root / "A B"
        folder.mkdir()
        shutil.copy(APP, folder / "torvane")
        for shipped in ("config.ini", "Languages"):
            source = APP.parent / shipped
            if source.is_dir():
                shutil.copytree(source, folder / shipped)
            elif source.exists():
                shutil.copy(source, folder / shipped)
        process = self.box.start(app=folder / "torvane")
        self.assertEqual(wait_for_event(process, "app directory"),
                         f"app directory {folder}/")
        wait_for_event(process, "window shown")
        if (folder / "config.ini").exists():
            # The user's config.ini is made from the shipped one on the first start.
            user_config = self.box.config / "QuillonTorvane/config.ini"
            self.assertEqual(user_config.read_bytes(), (folder / "config.ini").read_bytes())
        self.quit(process)


class TextsTest(AppTestCase):
    def test_the_language_of_the_users_config_is_loaded_with_qt_translation(self):
        shipped = APP.parent / "config.ini"
        if not shipped.exists():
            self.skipTest("no shipped config.ini next to the program")
        # A first start makes the user's config.ini from the shipped one ...
        first = self.start_first()
        user_config = self.box.config / "QuillonTorvane/config.ini"
        self.assertIn(f"language English from {user_config}", events(first))
        self.quit(first)
        # ... and a later start reads the language the user chose there.
        user_config.write_text(user_config.read_text().replace("Default=English",
                                                               "Default=Deutsch"))
        again = self.start_first()
        self.assertIn(f"language Deutsch from {user_config} with Qt translation", events(again))
        self.quit(again)


class InstallTest(unittest.TestCase):
    def test_install_puts_the_program_its_texts_and_desktop_files_in_place(self):
        prefix = pathlib.Path(tempfile.mkdtemp(prefix="torvane-install-"))
        self.addCleanup(shutil.rmtree, prefix, True)
        subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix)],
                       check=True, stdout=subprocess.DEVNULL)
        for binary in ("bin/torvane", "bin/torvane-cli"):
            self.assertTrue(os.access(prefix / binary, os.X_OK), binary)
        shipped = prefix / "share/torvane"
        self.assertEqual((shipped / "config.ini").exists(),
                         (SOURCE_DIR / "data/config.ini").exists())
        self.assertEqual(sorted(p.name for p in shipped.glob("Languages/*.ini")),
                         sorted(p.name for p in (SOURCE_DIR / "data/Languages").glob("*.ini")))
        # The assistant menu's pages, beside the languages.
        self.assertEqual(sorted(p.name for p in shipped.glob("help/*")),
                         sorted(p.name for p in (SOURCE_DIR / "data/help").glob("*")))
        self.assertIn("help.html", [p.name for p in shipped.glob("help/*")])
        self.assertTrue((prefix / "share/icons/hicolor/scalable/apps/torvane.svg").exists())
        for size in (16, 32, 48, 256):
            png = prefix / f"share/icons/hicolor/{size}x{size}/apps/torvane.png"
            self.assertEqual(png.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")

        desktop = prefix / "share/applications/torvane.desktop"
        subprocess.run(["desktop-file-validate", str(desktop)], check=True)
        entry = desktop.read_text()
        self.assertIn(f"\nExec=pkexec {prefix}/bin/torvane\n", entry)
        self.assertIn("\nName=Open without administrator rights (image files only)\n"
                      f"Exec={prefix}/bin/torvane\n", entry)

        policy = prefix / "share/polkit-1/actions/org.quillon.torvane.policy"
        dtd = pathlib.Path("/usr/share/polkit-1/policyconfig-1.dtd")
        check = ["xmllint", "--noout"] + (["--dtdvalid", str(dtd)] if dtd.exists() else [])
        subprocess.run(check + [str(policy)], check=True)

        def xpath(expression):
            return subprocess.run(["xmllint", "--xpath", expression, str(policy)], check=True,
                                  capture_output=True, text=True).stdout.strip()

        action = "/policyconfig/action[@id='org.quillon.torvane']"
        self.assertEqual(xpath(f"string({action}/defaults/allow_active)"), "auth_admin_keep")
        self.assertEqual(
            xpath(f"string({action}/annotate[@key='org.freedesktop.policykit.exec.path'])"),
            f"{prefix}/bin/torvane")
        self.assertEqual(
            xpath(f"string({action}/annotate[@key='org.freedesktop.policykit.exec.allow_gui'])"),
            "true")

        # The installed program finds its shipped texts below its own prefix.
        if (shipped / "config.ini").exists():
            box = Sandbox()
            self.addCleanup(box.close)
            process = box.start(app=prefix / "bin/torvane")
            wait_for_event(process, "window shown")
            self.assertEqual((box.config / "QuillonTorvane/config.ini").read_bytes(),
                             (shipped / "config.ini").read_bytes())
            process.send_signal(signal.SIGTERM)
            self.assertEqual(finish(process), 0)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1], sys.modules[__name__])
        sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
    unittest.main(verbosity=2)
