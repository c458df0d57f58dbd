#!/usr/bin/env python3
"""Checks of the source tree that the compiler does not make, run by `./kostka test`:

- game code (src/game/) includes no header of the libraries the engine wraps (Bullet, SDL,
  OpenGL/epoxy, SQLite, ENet, Recast/Detour, msgpack), nor the engine's own headers that expose
  them; it reaches all of these through the engine layer;
- each game subsystem includes only its own headers and those of the subsystems it declares
  it uses in src/game/CMakeLists.txt (and of what those use), each declared after what it
  uses (so no two subsystems use each other); the build runs this one;
- every C++ file git tracks matches .clang-format (needs clang-format).

usage: tools/check_sources.py [--boundary] [--layering] [--format]   (all when none is given)
Prints each fault as FILE:LINE: message and exits 1 when there is any.
"""
import pathlib
import re
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
# Header paths by library; matched against the included path.
LIBRARY_HEADERS = [
    ("Bullet", re.compile(r"^(bt[A-Z]\w*\.h|bullet/|LinearMath/|BulletCollision/|BulletDynamics/"
                          r"|BulletSoftBody/)")),
    ("SDL", re.compile(r"^(SDL2?/|SDL[\w]*\.h$)")),
    ("OpenGL", re.compile(r"^(GL/|GLES\d*/|EGL/|epoxy/)")),
    ("SQLite", re.compile(r"^sqlite3(ext)?\.h$")),
    ("ENet", re.compile(r"^enet/")),
    ("Recast/Detour", re.compile(r"^(recastnavigation/|Recast\w*\.h$|Detour\w*\.h$|DetourCrowd/)")),
    ("msgpack", re.compile(r"^msgpack")),
    ("the engine's Bullet internals", re.compile(r"^engine/physics/bullet_internal\.h$")),
    ("the engine's SDL backends", re.compile(r"^engine/sdl/")),
]
CPP = (".h", ".hpp", ".cpp", ".cc")


def boundary_faults():
    faults = []
    for path in sorted((ROOT / "src" / "game").rglob("*")):
        if path.suffix not in CPP or not path.is_file():
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            for library, pattern in LIBRARY_HEADERS:
                if pattern.search(m.group(1)):
                    rel = path.relative_to(ROOT)
                    faults.append(f"{rel}:{number}: game code includes {library} "
                                  f"(<{m.group(1)}>); go through the engine layer")
    return faults


SUBSYSTEM = re.compile(r"^\s*kostka_game_subsystem\((\w+)([^)]*)\)", re.M)


def subsystems():
    """The declarations of src/game/CMakeLists.txt in order: [(name, uses, files)]."""
    text = (ROOT / "src" / "game" / "CMakeLists.txt").read_text()
    out = []
    for m in SUBSYSTEM.finditer(text):
        words, key, args = m.group(2).split(), None, {"USES": [], "FILES": []}
        for w in words:
            if w in args:
                key = w
            elif key:
                args[key].append(w)
        out.append((m.group(1), args["USES"], args["FILES"]))
    return out


def layering_faults():
    game = ROOT / "src" / "game"
    declared = subsystems()
    faults, seen, uses, owner_of = [], set(), {}, {}
    cmake = "src/game/CMakeLists.txt"
    for name, used, files in declared:
        for u in used:
            if u not in seen:
                faults.append(f"{cmake}: {name} uses {u}, which is not declared before it")
        seen.add(name)
        # What a used subsystem may use, this one may use too.
        uses[name] = set(used).union(*(uses.get(u, set()) for u in used))
        for f in files:
            owner_of[f] = name

    def owner(rel):
        """The subsystem of a file (its path below src/game/): named alone, by its stem, or
        its folder's."""
        stem = str(pathlib.PurePosixPath(rel).with_suffix(""))
        return owner_of.get(rel, owner_of.get(stem, rel.split("/")[0]))

    for path in sorted(game.rglob("*")):
        if path.suffix not in CPP or not path.is_file() or path.parent == game:
            continue
        mine = owner(path.relative_to(game).as_posix())
        if mine not in uses:
            faults.append(f"{path.relative_to(ROOT)}: its subsystem '{mine}' is not declared in "
                          f"{cmake}")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or not m.group(1).startswith("game/"):
                continue
            theirs = owner(m.group(1)[len("game/"):])
            if theirs != mine and theirs not in uses[mine]:
                faults.append(f"{path.relative_to(ROOT)}:{number}: {mine} includes {m.group(1)} "
                              f"of {theirs}, which {cmake} does not let it use")
    return faults


def format_faults():
    clang_format = shutil.which("clang-format")
    if not clang_format:
        return ["clang-format is not installed (./kostka install adds it)"]
    listed = subprocess.run(["git", "ls-files", "-z", "--", *[f"*{s}" for s in CPP]], cwd=ROOT,
                            capture_output=True, check=True).stdout.decode()
    files = [f for f in listed.split("\0") if f and (ROOT / f).is_file()]
    faults = []
    for i in range(0, len(files), 100):
        run = subprocess.run([clang_format, "--dry-run", "-Werror", *files[i:i + 100]], cwd=ROOT,
                             capture_output=True, text=True)
        for line in run.stderr.splitlines():
            if "error:" in line:
                faults.append(line.split(" error:")[0].rstrip(":") +
                              ": does not match .clang-format (clang-format -i FILE)")
    # One line per file is enough.
    seen, unique = set(), []
    for f in faults:
        name = f.split(":")[0]
        if name not in seen:
            seen.add(name)
            unique.append(f)
    return unique


def main(argv):
    want = set(a.lstrip("-") for a in argv[1:])
    unknown = want - {"boundary", "layering", "format"}
    if unknown:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    faults = []
    if not want or "boundary" in want:
        faults += boundary_faults()
    if not want or "layering" in want:
        faults += layering_faults()
    if not want or "format" in want:
        faults += format_faults()
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
