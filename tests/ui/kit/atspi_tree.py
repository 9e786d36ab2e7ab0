"""Reading a program's accessibility tree through AT-SPI, for the walkers of the window tests."""
import time

import pyatspi


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def walk(node, found, only_showing=False):
    """Appends (role, name) of `node` and every node below it to `found`; with `only_showing`,
    nodes that are not on show are left out with everything below them."""
    try:
        if only_showing and not showing(node) and node.getRoleName() != "application":
            return
        found.append((node.getRoleName(), node.name))
        for index in range(node.childCount):
            walk(node.getChildAtIndex(index), found, only_showing)
    except Exception:  # a node may vanish while it is read
        pass


def find_app(name, seconds=15):
    """The application called `name` on the accessibility bus, or None after `seconds`."""
    end = time.time() + seconds
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None
