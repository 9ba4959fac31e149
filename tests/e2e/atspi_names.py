"""Prints, one per line, the names of the accessible elements with the given
AT-SPI role (such as "label" or "list item") in the application whose name
starts with the given prefix."""
import sys

import pyatspi


def walk(node, role, out, depth=0):
    if depth > 40:
        return
    try:
        if node.getRoleName() == role and node.name:
            out.append(node.name)
        for child in node:
            if child is not None:
                walk(child, role, out, depth + 1)
    except Exception:
        pass


def main():
    prefix, role = sys.argv[1], sys.argv[2]
    out = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.startswith(prefix):
            walk(app, role, out)
    print("\n".join(name.replace("\n", " ") for name in out))
    return 0


sys.exit(main())
