#!/usr/bin/python3
"""Walks the accessibility tree of a message box shown by the screenshot driver and presses
its OK button through AT-SPI.
    atspi_walk.py DRIVER
Expects the Question box: a dialog named "Question" with the push buttons Yes, No and Close
and a graphic named Question. Exits 0 when they are found and Yes answered 1."""
import subprocess
import sys
import time

import pyatspi

from atspi_tree import find_app, walk


def main():
    driver = subprocess.Popen([sys.argv[1], "answer", "4"])
    try:
        app = find_app("torvane_ui_screenshots")
        if app is None:
            print("the driver never appeared on the accessibility bus")
            return 1
        found = []
        for _ in range(50):
            found = []
            walk(app, found)
            if ("push button", "Yes") in found:
                break
            time.sleep(0.2)
        print(found)
        wanted = [("dialog", "Question"), ("push button", "Yes"), ("push button", "No"),
                  ("push button", "Close"), ("image", "Question")]
        missing = [item for item in wanted if item not in found]
        if missing:
            print("missing:", missing)
            return 1
        ok = pyatspi.findDescendant(app, lambda n: n.getRoleName() == "push button"
                                    and n.name == "Yes")
        action = ok.queryAction()
        action.doAction(0)
        answer = driver.wait(timeout=15)
        if answer != 1:
            print("Yes pressed through AT-SPI answered", answer)
            return 1
        return 0
    finally:
        if driver.poll() is None:
            driver.kill()


if __name__ == "__main__":
    sys.exit(main())
