#!/usr/bin/env python3
"""The arrows between the rooms of the source, checked over its includes.

    arrows.py SOURCE_DIR     every file under SOURCE_DIR/src and SOURCE_DIR/python
    arrows.py --self-test    the check itself, on small trees made in a temporary directory

A room is the first folder below src/, so that folders inside a room may come
and go, except in app, whose three folders are rooms of their own
(src/app/cli/parser.cpp is in app/cli); the files directly in src/ are
the program's entry, main; the files under python/ are the bindings. A file
may include its own room's headers and those of the rooms its room points to,
and of the rooms those point to (the arrows are followed through). An include
that names no header of the project (a system or library header) is not
looked at. A room that the arrows do not name fails too, so that a new folder
gets its arrows before its first include.

Exit status: 0 when every include follows the arrows, 1 otherwise (each
wrong include named by file and line), 2 for a bad invocation.
"""

import re
import sys
import tempfile
from pathlib import Path

# Who may include whom, as the layout of the source has it.
ARROWS = {
    "main": ["app/cli", "app"],
    # The program's three folders: the command line over the commands and the
    # interactive program, which know nothing of it nor of each other.
    "app/cli": ["app/commands", "app/interactive", "app"],
    "app/commands": ["draw", "map", "xlsx", "io", "section", "forward", "host", "core"],
    "app/interactive": ["screen", "host", "core"],
    "app": ["draw", "map", "xlsx", "io", "section", "forward", "screen", "host", "core"],
    "draw": ["section", "forward", "core"],
    "map": ["core"],
    # The workbook reader, a module of its own: the sheets' cells, nothing of the program.
    "xlsx": [],
    "io": ["section", "forward", "core"],
    "section": ["forward", "core"],
    "forward": ["core"],
    "host": ["screen", "core"],
    "screen": ["core"],
    "core": [],
    # The bindings wrap the libraries and read files through the host; they reach
    # into app/commands only for the readers that are still there.
    "python": ["app/commands", "io", "host", "draw", "map", "section", "forward", "core"],
}

SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".ipp", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def reachable(arrows):
    """Each room with every room its arrows lead to, through the others."""
    out = {}
    for room in arrows:
        seen, todo = set(), list(arrows[room])
        while todo:
            r = todo.pop()
            if r not in seen:
                seen.add(r)
                todo.extend(arrows.get(r, []))
        out[room] = seen
    return out


def room_of(path, root):
    """The room of a file of the tree, or None for a file outside src/ and python/."""
    rel = path.relative_to(root)
    if rel.parts[0] == "python":
        return "python"
    if rel.parts[0] == "src":
        if rel.parts[1] == "app" and len(rel.parts) > 3:
            return "app/" + rel.parts[2]
        return rel.parts[1] if len(rel.parts) > 2 else "main"
    return None


def included_room(name, quoted, file, root, rooms):
    """The room of the header an include names, or None when it is no header of ours."""
    places = ([file.parent] if quoted else []) + [root / "src", root]
    for place in places:
        candidate = (place / name).resolve()
        if candidate.is_file() and candidate.is_relative_to(root.resolve()):
            room = room_of(candidate, root.resolve())
            if room is not None:
                return room
    # A header not (or not yet) there, written as a room's: "core/gone.hpp".
    first = name.split("/", 1)
    if len(first) == 2 and first[0] in rooms:
        return first[0]
    return None


def check(root):
    """The wrong includes of the tree at root, one message each."""
    root = Path(root)
    files = sorted(
        p
        for top in ("src", "python")
        if (root / top).is_dir()
        for p in (root / top).rglob("*")
        if p.is_file() and p.suffix in SOURCE_SUFFIXES
    )
    rooms = {room_of(p, root) for p in files}
    allowed = reachable(ARROWS)
    problems = []
    for room in sorted(rooms - set(ARROWS)):
        problems.append(
            f"{'src/' + room if room != 'python' else 'python'}: the room {room} has no arrows; "
            "add it to ARROWS in tests/layers/arrows.py as the layout says"
        )
    for file in files:
        room = room_of(file, root)
        text = file.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), start=1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = included_room(m.group(2), m.group(1) == '"', file, root, rooms | set(ARROWS))
            if target is None or target == room or room not in ARROWS:
                continue
            if target not in allowed[room]:
                may = ", ".join(sorted(allowed[room])) or "nothing of the other rooms"
                problems.append(
                    f"{file.relative_to(root)}:{number}: {room} includes {target} "
                    f'("{m.group(2)}"); {room} may include {may}'
                )
    return problems


# The self-test: each tree a few files, and the wrong includes expected of it
# ("FILE:LINE").
CASES = [
    (
        "every arrow followed",
        {
            "src/core/a.hpp": "#include <vector>\n#include <map>\n",
            "src/forward/b.cpp": '#include "core/a.hpp"\n#include "forward/b.hpp"\n',
            "src/forward/b.hpp": "",
            "src/app/cli/c.cpp": '#include "forward/b.hpp"\n#include "app/d.hpp"\n',
            "src/app/d.hpp": '#include "core/a.hpp"\n',
            "src/main.cpp": '#include "app/d.hpp"\n#include "core/a.hpp"\n',
        },
        [],
    ),
    (
        "core includes host",
        {
            "src/core/profile.cpp": '#include "core/a.hpp"\n#include "host/file_table.hpp"\n',
            "src/core/a.hpp": "",
            "src/host/file_table.hpp": "",
        },
        ["src/core/profile.cpp:2"],
    ),
    (
        "upward from a folder inside a room, by angle brackets and by a relative path",
        {
            "src/section/s.hpp": "",
            "src/forward/deep/f.cpp": (
                '#include <section/s.hpp>\n  #  include "../../section/s.hpp"\n'
            ),
        },
        ["src/forward/deep/f.cpp:1", "src/forward/deep/f.cpp:2"],
    ),
    (
        "sideways between modules, and the program's entry past app",
        {
            "src/map/m.hpp": "",
            "src/draw/d.cpp": '#include "map/m.hpp"\n',
            "src/app/a.hpp": "",
            "src/main.cpp": '#include "app/a.hpp"\n#include "map/m.hpp"\n',
        },
        ["src/draw/d.cpp:1"],
    ),
    (
        "a header that is gone still counts by its room",
        {"src/screen/s.cpp": '#include "app/menu.hpp"\n', "src/app/x.cpp": ""},
        ["src/screen/s.cpp:1"],
    ),
    (
        "no room of the program includes the bindings",
        {
            "src/app/a.cpp": '#include "core/c.hpp"\n#include "python/bind.hpp"\n',
            "src/core/c.hpp": "",
            "python/bind.hpp": '#include "core/c.hpp"\n',
        },
        ["src/app/a.cpp:2"],
    ),
    (
        "a command reaching up into the command line, the interactive program into a command",
        {
            "src/app/cli/parser.hpp": "",
            "src/app/commands/plot.hpp": "",
            "src/app/commands/plot.cpp": '#include "app/commands/plot.hpp"\n#include "app/cli/parser.hpp"\n',
            "src/app/interactive/menu.cpp": '#include "app/commands/plot.hpp"\n',
            "src/app/cli/run.cpp": '#include "app/commands/plot.hpp"\n#include "app/cli/parser.hpp"\n',
        },
        ["src/app/commands/plot.cpp:2", "src/app/interactive/menu.cpp:1"],
    ),
    (
        "a room without arrows",
        {"src/tools/t.cpp": '#include "core/c.hpp"\n', "src/core/c.hpp": ""},
        ["src/tools"],
    ),
]


def self_test():
    failures = 0
    for name, files, expected in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            for rel, text in files.items():
                (Path(tmp) / rel).parent.mkdir(parents=True, exist_ok=True)
                (Path(tmp) / rel).write_text(text)
            problems = check(tmp)
        got = sorted(p.split(": ", 1)[0] for p in problems)
        if got != sorted(expected):
            failures += 1
            print(f"FAIL: {name}: expected {sorted(expected)}, got:")
            for p in problems:
                print(f"  {p}")
    print(f"{len(CASES) - failures} of {len(CASES)} cases pass")
    return 1 if failures else 0


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) != 1 or not (Path(argv[0]) / "src").is_dir():
        print("usage: arrows.py SOURCE_DIR (with src/ in it) | --self-test", file=sys.stderr)
        return 2
    problems = check(argv[0])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
