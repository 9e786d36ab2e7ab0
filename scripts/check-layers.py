#!/usr/bin/env python3
"""Checks the include directions between the folders of src/ and that the core includes no Qt.

Each folder may include itself and the folders its row allows; the core (everything a front end
stands on) stays free of Qt so that it builds and tests without a display.
    scripts/check-layers.py [SRC_DIR]
Exits 1 and names each offending line.
"""
import pathlib
import re
import sys

# Folder -> the folders it may include, bottom layer first.
ALLOWED = {
    "platform": [],
    "disk": ["platform"],
    "engine": ["platform", "disk"],
    "results": ["platform", "disk", "engine"],
    "signature": ["platform", "disk", "engine", "results"],
    "fat": ["platform", "disk", "engine", "results", "signature"],
    "ntfs": ["platform", "disk", "engine", "results", "signature"],
    "deep": ["platform", "disk", "engine", "results", "signature", "fat", "ntfs"],
    "imaging": ["platform", "disk"],
    "workflow": ["platform", "disk", "engine", "results", "signature", "fat", "ntfs", "deep",
                 "imaging"],
    "preview": ["platform", "disk", "engine", "results", "signature", "workflow"],
    "ui": ["platform", "disk", "engine", "results", "signature", "deep", "imaging", "workflow",
           "preview"],
    "app": ["platform", "workflow", "preview", "ui"],
    "cli": ["platform", "disk", "engine", "results", "signature", "deep", "imaging", "workflow"],
}
# Folders that make up torvane_core: no Qt header may appear in them.
CORE = ["platform", "disk", "engine", "results", "signature", "fat", "ntfs", "deep", "imaging",
        "workflow"]

LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"')
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<(Q[A-Za-z]|qt)')


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "src")
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in ALLOWED:
            problems.append(f"{path}: folder '{folder}' has no row in the layer table")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = LOCAL_INCLUDE.match(line)
            if match:
                target = match.group(1)
                if target != folder and target not in ALLOWED[folder]:
                    problems.append(f"{path}:{number}: {folder} may not include {target}: "
                                    f"{line.strip()}")
            if folder in CORE and QT_INCLUDE.match(line):
                problems.append(f"{path}:{number}: the core may not include Qt: {line.strip()}")
    for folder in CORE:
        cmake = src / folder / "CMakeLists.txt"
        if cmake.is_file() and re.search(r"\bQt[0-9]*(::|\b)", cmake.read_text()):
            problems.append(f"{cmake}: the core may not link Qt")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the layer table", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
