#!/usr/bin/env bash
# Checks the rooms of host/ by their includes: every `#include "..."` of a file under host/ is
# resolved (beside the file, then from the tree's root) and must stay within what its room may
# reach, and no two units (NAME.cpp with NAME.h) may reach each other, directly or through other
# headers. Prints each breach and exits 1 when there is one.
#
#   support  reaches nothing else
#   session  reaches support
#   info     reaches session and support
#   render   reaches session and support
#   main.cpp reaches every room
# Any room may include shell/qv_interfaces.h; only render/ includes decode/'s headers; no room
# includes tiff/. Tests, benchmarks and fuzz targets reach what they test and are not checked.
#
# Usage: scripts/check-includes.sh [ROOT]   (ROOT: the tree to check, default this clone)
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
exec /usr/bin/python3 - "$root" <<'PY'
import os
import re
import sys

root = os.path.abspath(sys.argv[1])
host = os.path.join(root, "host")
REACHES = {
    "support": {"support"},
    "session": {"session", "support"},
    "info": {"info", "session", "support"},
    "render": {"render", "session", "support"},
    "main": {"main", "support", "session", "info", "render"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
breaches = []


def rel(path):
    return os.path.relpath(path, root)


def room_of(path):
    """The room of a file under host/, or None for a file outside host/."""
    parts = rel(path).split(os.sep)
    if parts[0] != "host":
        return None
    if len(parts) == 2:
        return "main" if parts[1] == "main.cpp" else "host"
    return parts[1]


def resolve(source, name):
    for base in (os.path.dirname(source), root):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def includes(path, cache={}):
    if path not in cache:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        cache[path] = [(name, resolve(path, name)) for name in INCLUDE.findall(text)]
    return cache[path]


sources = []
for folder, _, names in os.walk(host):
    sources += [os.path.join(folder, n) for n in sorted(names) if n.endswith((".h", ".cpp"))]
sources.sort()

# Each file's own includes against its room's rules.
for source in sources:
    room = room_of(source)
    if room not in REACHES:
        breaches.append(f"{rel(source)}: not in a room (support, session, info, render) nor main.cpp")
        continue
    for name, target in includes(source):
        if target is None:
            breaches.append(f'{rel(source)}: #include "{name}" names no file of the tree')
            continue
        where = rel(target)
        if where.startswith("tiff" + os.sep):
            breaches.append(f"{rel(source)}: includes {where}: no room of the host reaches the core")
        elif where.startswith("shell" + os.sep):
            if where != os.path.join("shell", "qv_interfaces.h"):
                breaches.append(f"{rel(source)}: includes {where}: the host reaches shell/ only "
                                "through qv_interfaces.h")
        elif where.startswith("decode" + os.sep):
            if room not in ("render", "main"):
                breaches.append(f"{rel(source)}: includes {where}: only render/ uses the decoders")
        elif room_of(target) is not None:
            if room_of(target) not in REACHES[room]:
                breaches.append(f"{rel(source)}: includes {where}: {room}/ may not reach "
                                f"{room_of(target)}/")
        else:
            breaches.append(f"{rel(source)}: includes {where}, outside the host's rooms")

# Units (NAME.cpp with NAME.h, or a header alone) that reach each other.
def unit_of(path):
    return os.path.splitext(path)[0]


def reached_headers(path):
    seen, todo = set(), [path]
    while todo:
        for _, target in includes(todo.pop()):
            if target and room_of(target) is not None and target not in seen:
                seen.add(target)
                todo.append(target)
    return seen


units = {}
for source in sources:
    units.setdefault(unit_of(source), []).append(source)
reach = {u: {unit_of(h) for f in files for h in reached_headers(f)} - {u} for u, files in units.items()}
for a in sorted(reach):
    for b in sorted(reach[a]):
        if a < b and b in reach and a in reach[b]:
            breaches.append(f"{rel(a)} and {rel(b)} reach each other")

for line in breaches:
    print("check-includes: " + line)
if breaches:
    print(f"check-includes: {len(breaches)} breach(es) of the host's rooms")
    sys.exit(1)
print(f"check-includes: {len(sources)} files of host/ keep to their rooms")
PY
