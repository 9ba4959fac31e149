"""Prints "x y", the middle of the first accessible element with the given
name and role (AT-SPI role names such as "push button" or "text") that is
showing on screen; exits with 1 when there is none after a few seconds.
With "--from-top-right DX DY" after them, the point DX to the left of the
element's right edge and DY below its top instead (a button painted inside
a list row)."""
import sys
import time

import pyatspi


def find(node, name, role, offset):
    try:
        if node.name == name and node.getRoleName() == role:
            states = node.getState()
            if states.contains(pyatspi.STATE_SHOWING):
                extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if offset:
                    return extents.x + extents.width - offset[0], extents.y + offset[1]
                return extents.x + extents.width // 2, extents.y + extents.height // 2
        for child in node:
            if child is not None:
                found = find(child, name, role, offset)
                if found:
                    return found
    except Exception:
        pass
    return None


def main():
    name, role = sys.argv[1], sys.argv[2]
    offset = None
    if len(sys.argv) == 6 and sys.argv[3] == "--from-top-right":
        offset = int(sys.argv[4]), int(sys.argv[5])
    for _ in range(50):
        found = find(pyatspi.Registry.getDesktop(0), name, role, offset)
        if found:
            print(*found)
            return 0
        time.sleep(0.1)
    return 1


sys.exit(main())
