#!/usr/bin/python3
"""Walks the real program's window as a screen reader finds it, through AT-SPI: every control on
the start page carries a name, and pressing "Deleted Files" there opens the disk page with the
image given on the command line.
    atspi_start_page.py TORVANE IMAGE
Runs inside tests/ui/kit/atspi_session.sh (a session bus with the accessibility bus) under Xvfb.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "ui" / "kit"))
from atspi_tree import find_app, walk  # noqa: E402

# Roles whose nodes a user reaches with the keyboard or the mouse: each must say what it is.
CONTROL_ROLES = {"push button", "check box", "radio button", "toggle button", "text",
                 "combo box", "page tab"}
START_PAGE = [("check box", "All file types"), ("check box", "Pictures"), ("check box", "Music"),
              ("check box", "Videos"), ("check box", "Documents"), ("check box", "Archives"),
              ("check box", "Other files"), ("push button", "Deleted Files"),
              ("push button", "Formatted Partition"), ("push button", "Deep Recovery"),
              ("push button", "Disk Image"), ("push button", "Start"),
              ("push button", "Menu"), ("push button", "Close")]


def wait_for(app, wanted, seconds=20):
    """The nodes on show once all of `wanted` are among them, or the last walk."""
    found = []
    end = time.time() + seconds
    while time.time() < end:
        found = []
        walk(app, found, only_showing=True)
        if all(item in found for item in wanted):
            break
        time.sleep(0.2)
    return found


def main():
    app_path, image = sys.argv[1], sys.argv[2]
    root = pathlib.Path(tempfile.mkdtemp(prefix="torvane-atspi-"))
    runtime = root / "runtime"
    runtime.mkdir(mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(root / "config"),
               XDG_DATA_HOME=str(root / "data"), ASAN_OPTIONS="detect_leaks=0")
    program = subprocess.Popen([app_path, "--image", image], cwd=root, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = find_app("torvane", seconds=20)
        if app is None:
            print("the program never appeared on the accessibility bus")
            return 1
        found = wait_for(app, START_PAGE)
        missing = [item for item in START_PAGE if item not in found]
        if missing:
            print("start page: missing", missing, "in", found)
            return 1
        unnamed = [role for role, name in found if role in CONTROL_ROLES and not name.strip()]
        if unnamed:
            print("start page: controls without a name:", unnamed, "in", found)
            return 1

        deleted = pyatspi.findDescendant(
            app, lambda n: n.getRoleName() == "push button" and n.name == "Deleted Files")
        deleted.queryAction().doAction(0)
        disk_page = [("push button", "Start Scan"), ("push button", "Open Image File")]
        found = wait_for(app, disk_page)
        missing = [item for item in disk_page if item not in found]
        if missing:
            print("disk page: missing", missing, "in", found)
            return 1
        image_name = pathlib.Path(image).name
        if not any(image_name in name for _, name in found):
            print("disk page: no row names", image_name, "in", found)
            return 1
        if ("push button", "Start") in found:
            print("disk page: the start page's button is still on show")
            return 1
        return 0
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
