#!/usr/bin/env python3
"""The import table of the program's folders, from their #include lines.

  scripts/imports.py           prints folder -> folders it includes
  scripts/imports.py --check   also fails on an include against the order
  --root DIR                   another tree than this checkout

The order, lowest first: a folder may include itself and any folder below
it; dialogs/qt is seen only by app/.
"""
import os
import re
import sys

ORDER = ["platform", "dialogs", "lists", "resolution", "engine", "ui", "app"]
# Folders with a place of their own in the table; the rest go by their first part.
SUBFOLDERS = ["dialogs/qt"]
# A Qt view sees what its folder sees, and only app/ sees it.
ONLY_FOR = {sub: {"app"} for sub in SUBFOLDERS}
# The header CMake generates: the version, for the program's own folders.
GENERATED = {"veltrane_version.h": ("generated", {"ui", "app"})}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    for sub in SUBFOLDERS:
        if path == sub or path.startswith(sub + "/"):
            return sub
    return path.split("/", 1)[0]


def allowed(src, dst):
    if src == dst:
        return True
    if dst in ONLY_FOR:
        return src in ONLY_FOR[dst]
    if src in ONLY_FOR:
        base = src.split("/", 1)[0]
        return dst == base or allowed(base, dst)
    if src in ORDER and dst in ORDER:
        return ORDER.index(dst) < ORDER.index(src)
    return False


def scan(root):
    table = {}
    problems = []
    for top in ORDER:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                src = folder_of(path)
                uses = table.setdefault(src, set())
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target in GENERATED:
                            dst, readers = GENERATED[target]
                            ok = src in readers
                        else:
                            # Beside the including file first, as the compiler looks.
                            beside = os.path.join(os.path.dirname(path), target)
                            if os.path.exists(os.path.join(root, beside)):
                                target = os.path.normpath(beside)
                            dst = folder_of(target)
                            if not os.path.exists(os.path.join(root, target)):
                                problems.append(f"{path}:{number}: {target} names no file of the tree")
                                continue
                            if dst == src:
                                continue
                            ok = allowed(src, dst)
                        uses.add(dst)
                        if not ok:
                            problems.append(f"{path}:{number}: {src} includes {target} ({dst})")
    return table, problems


def main():
    args = sys.argv[1:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if "--root" in args:
        root = args[args.index("--root") + 1]
    table, problems = scan(root)
    rank = {name: i for i, name in enumerate(ORDER)}

    def key(name):
        base = name.split("/", 1)[0]
        return (rank.get(base, len(ORDER)), name)

    for src in sorted(table, key=key):
        print(f"{src:<12} -> {', '.join(sorted(table[src], key=key)) or '(nothing)'}")
    if "--check" in args:
        for p in problems:
            print(f"against the order: {p}", file=sys.stderr)
        return 1 if problems else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
