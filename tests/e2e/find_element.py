"""Prints "x y", the middle of the first accessible element with the given
name and role (AT-SPI role names such as "push button" or "text") that is
showing on screen; exits with 1 when there is none after a few seconds."""
import sys
import time

import pyatspi


def find(node, name, role):
    try:
        if node.name == name and node.getRoleName() == role:
            states = node.getState()
            if states.contains(pyatspi.STATE_SHOWING):
                extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                return extents.x + extents.width // 2, extents.y + extents.height // 2
        for child in node:
            if child is not None:
                found = find(child, name, role)
                if found:
                    return found
    except Exception:
        pass
    return None


def main():
    name, role = sys.argv[1], sys.argv[2]
    for _ in range(50):
        found = find(pyatspi.Registry.getDesktop(0), name, role)
        if found:
            print(*found)
            return 0
        time.sleep(0.1)
    return 1


sys.exit(main())
