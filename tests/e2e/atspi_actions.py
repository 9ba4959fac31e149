"""What a screen reader can do with an element of the application whose name
starts with "Ombrix".

  atspi_actions.py list NAME ROLE       the element's action names, one per line
  atspi_actions.py do NAME ROLE ACTION  does that action of the element
  atspi_actions.py focused ROLE         the names of the elements of that role
                                        that say they have the focus

Exits with 1 when the element or the action is not there."""
import sys

import pyatspi


def walk(node, depth=0):
    if depth > 40:
        return
    yield node
    try:
        for child in node:
            if child is not None:
                yield from walk(child, depth + 1)
    except Exception:
        return


def elements():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.startswith("Ombrix"):
            yield from walk(app)


def find(name, role):
    for node in elements():
        try:
            if node.name == name and node.getRoleName() == role:
                return node
        except Exception:
            continue
    return None


def main():
    mode = sys.argv[1]
    if mode == "focused":
        for node in elements():
            try:
                if node.getRoleName() == sys.argv[2] and node.getState().contains(pyatspi.STATE_FOCUSED):
                    print(node.name)
            except Exception:
                continue
        return 0
    node = find(sys.argv[2], sys.argv[3])
    if node is None:
        return 1
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if mode == "list":
        print("\n".join(names))
        return 0
    if mode == "do" and sys.argv[4] in names:
        action.doAction(names.index(sys.argv[4]))
        return 0
    return 1


sys.exit(main())
