#!/usr/bin/env python3
"""The fuzz targets' work folders: each process removes its own at exit, and the folders of
processes that were killed before they could (libFuzzer's fork mode ends many) are removed by
the next process that starts in the same temporary folder, while live ones stay.

    work_folder_test.py TARGET SEED   (a replay build of a target that uses the work folder)"""
import fcntl
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

TARGET, SEED = sys.argv[1], sys.argv[2]
PREFIX = "torvane-fuzz-"


def work_folders(temp):
    return sorted(p.name for p in temp.iterdir() if p.name.startswith(PREFIX))


def age(path, seconds=3600):
    then = time.time() - seconds
    os.utime(path, (then, then))


class WorkFolderTest(unittest.TestCase):
    def setUp(self):
        self.holder = tempfile.TemporaryDirectory(prefix="torvane-fuzz-test-")
        self.temp = Path(self.holder.name)
        self.env = dict(os.environ, TMPDIR=str(self.temp))

    def tearDown(self):
        self.holder.cleanup()

    def replay(self, *inputs):
        return subprocess.run([TARGET, *inputs], env=self.env, capture_output=True, timeout=120)

    def test_a_run_removes_its_folder_and_those_of_killed_runs_only(self):
        # A run killed while it works: it reads its second input from a pipe no one writes to.
        pipe = self.temp / "pipe"
        os.mkfifo(pipe)
        killed = subprocess.Popen([TARGET, SEED, str(pipe)], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while not work_folders(self.temp) and time.time() < deadline:
            time.sleep(0.05)
        killed.send_signal(signal.SIGKILL)
        killed.wait()
        left = work_folders(self.temp)
        self.assertEqual(len(left), 1, left)
        age(self.temp / left[0])

        # A live process's folder, old or new, and an abandoned one made a moment ago stay.
        live = self.temp / (PREFIX + "live01")
        live.mkdir()
        age(live)
        lock = os.open(live, os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(lock, fcntl.LOCK_EX)
        fresh = self.temp / (PREFIX + "fresh1")
        fresh.mkdir()
        try:
            run = self.replay(SEED)
            self.assertEqual(run.returncode, 0, run.stderr.decode())
        finally:
            os.close(lock)
        self.assertEqual(work_folders(self.temp), sorted([live.name, fresh.name]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
