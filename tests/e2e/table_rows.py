"""Prints the number of rows of the first table in the window with the
given title, read over AT-SPI. Usage: table_rows.py WINDOW_TITLE"""
import sys

import pyatspi


def first_table(node, depth=0):
    if node is None or depth > 8:
        return None
    if node.getRoleName() in ("table", "tree table"):
        return node
    for child in node:
        found = first_table(child, depth + 1)
        if found is not None:
            return found
    return None


for app in pyatspi.Registry.getDesktop(0):
    for frame in app or []:
        if frame is not None and frame.name == sys.argv[1]:
            table = first_table(frame)
            if table is not None:
                print(table.queryTable().nRows)
                sys.exit(0)
sys.exit(1)
