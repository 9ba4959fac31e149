"""Finds what a recorded locator finds in a window, searching the way
RPA.Windows does (at most 8 levels below the root, depth first, parents
before their children, `index:` counting in that order; `path:` walking
child positions), over AT-SPI and independently of the recorder. Prints the number of matches, then "x y" of
the middle of each, one per line.

Usage: query_locator.py WINDOW_TITLE LOCATOR"""
import re
import sys

import pyatspi

# Control types as the recorder names them, for the roles these tests meet.
TYPES = {
    "Edit": {"text", "entry", "password text", "editbar"},
    "Button": {"push button", "toggle button"},
    "Text": {"label", "static", "caption", "heading", "paragraph"},
    "Pane": {"filler", "panel", "viewport", "scroll pane", "layered pane", "root pane", "split pane"},
    "Table": {"table"},
    "DataItem": {"table cell"},
}
TOKEN = re.compile(r'(\w+):(?:"([^"]*)"|(\S+))')


def parse(step):
    conditions = {}
    for match in TOKEN.finditer(step):
        conditions[match.group(1)] = match.group(2) if match.group(2) is not None else match.group(3)
    return conditions


def matches(node, conditions):
    name = node.name or ""
    if "name" in conditions and name != conditions["name"]:
        return False
    if "subname" in conditions and conditions["subname"] not in name:
        return False
    if "type" in conditions and node.getRoleName() not in TYPES.get(conditions["type"], set()):
        return False
    if "id" in conditions and (node.accessibleId or "") != conditions["id"]:
        return False
    if "class" in conditions:
        attributes = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
        if attributes.get("class", "") != conditions["class"]:
            return False
    return True


def search(root, conditions, depth=1, found=None):
    found = [] if found is None else found
    if depth > 8:
        return found
    for child in root:
        if child is None:
            continue
        if matches(child, conditions):
            found.append(child)
        search(child, conditions, depth + 1, found)
    return found


def window(title):
    for app in pyatspi.Registry.getDesktop(0):
        for frame in app or []:
            if frame is not None and frame.name == title:
                return frame
    return None


def main():
    title, locator = sys.argv[1], sys.argv[2]
    roots = [window(title)]
    if roots[0] is None:
        print("no window", title, file=sys.stderr)
        return 1
    for step in locator.split(" > "):
        conditions = parse(step)
        if "path" in conditions:  # child positions from 1, below the first root
            node = roots[0] if roots else None
            for position in conditions["path"].split("|"):
                count = node.childCount if node is not None else 0
                node = node.getChildAtIndex(int(position) - 1) if 0 < int(position) <= count else None
            roots = [node] if node is not None else []
            continue
        index = int(conditions.pop("index", 0))
        found = [f for root in roots[:1] for f in search(root, conditions)]
        roots = found[index - 1:index] if index else found
    print(len(roots))
    for node in roots:
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(extents.x + extents.width // 2, extents.y + extents.height // 2)
    return 0


sys.exit(main())
