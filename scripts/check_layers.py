#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, bottom to top: utils -> models -> platform (the seams; the
backends in platform/<name>/ implement them) -> recorder, services,
generator (the engine) -> app -> cli, ui -> main.cpp. A file may include
headers of its own layer and of the layers below. Besides:
- the scripted backends (platform/fake/) are for tests and benchmarks only;
- a backend's own headers (platform/x11/, platform/win32/) are included only
  from that backend's folder;
- in the engine, the generator may use the services (its HTTP helper); the
  recorder and the services use neither each other nor the generator.

Usage: check_layers.py SRC_DIR
"""
import pathlib
import re
import sys

RANK = {"utils": 0, "models": 1, "platform": 2, "recorder": 3, "services": 3, "generator": 3,
        "app": 4, "cli": 5, "ui": 5, "main.cpp": 6}
ENGINE_ALLOWED = {"generator": {"services"}, "recorder": set(), "services": set()}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def top(path):
    return path.split("/", 1)[0]


def backend(path):
    parts = path.split("/")
    return parts[1] if parts[0] == "platform" and len(parts) > 2 else None


def problems(src):
    found = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp") or not file.is_file():
            continue
        rel = file.relative_to(src).as_posix()
        layer = top(rel)
        if layer not in RANK:
            found.append(f"{rel}: folder '{layer}' has no place in the layers")
            continue
        for line_no, header in ((m.string.count("\n", 0, m.start()) + 1, m.group(1))
                                for m in INCLUDE.finditer(file.read_text(encoding="utf-8"))):
            target = top(header)
            if target not in RANK:
                continue  # generated or relative includes
            where = f"{rel}:{line_no}: includes {header}"
            if RANK[target] > RANK[layer]:
                found.append(f"{where} ({target} is above {layer})")
            elif RANK[target] == RANK[layer] == 3 and target != layer and target not in ENGINE_ALLOWED[layer]:
                found.append(f"{where} ({layer} does not use {target})")
            target_backend = backend(header)
            if target_backend and backend(rel) != target_backend:
                found.append(f"{where} (the fakes are for tests and benchmarks)" if target_backend == "fake"
                             else f"{where} (a backend's headers stay in its folder)")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1])
        return 2
    src = pathlib.Path(sys.argv[1])
    found = problems(src)
    for problem in found:
        print(problem)
    files = sum(1 for f in src.rglob("*") if f.suffix in (".h", ".cpp"))
    print(f"{files} files checked, {len(found)} layer problem(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
