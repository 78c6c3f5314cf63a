#!/usr/bin/python3
"""What a screen reader finds of the program on the accessibility bus.

Usage: a11y_tree.py APP_NAME [--check | --focused]

Prints the tree of every window of the application APP_NAME: one line per accessible, indented by
its depth, with its role, name, description and states. With --check, ends with status 1 and a
line for each fault a screen reader would stumble on: a window that is neither a frame nor a
dialog, a control that takes the focus but has no name, or one named after the control itself
("Text1", "Label12": its name in the program, not what it is). With --focused, prints the role and
name of the one accessible that has the keyboard focus ("push button:close"), nothing if none.
"""
import re
import sys

import pyatspi

# Names of the program's own controls, which say nothing to a listener.
CONTROL_NAME = re.compile(r"^(Label|Text|Command|Check|Option|Picture)[0-9]+$")
WINDOW_ROLES = {"frame", "dialog"}


def states_of(node):
    names = []
    for state in node.getState().getStates():
        names.append(pyatspi.stateToString(state).replace(" ", "-"))
    return sorted(names)


def walk(node, depth, lines, faults, path):
    role = node.getRoleName()
    name = node.name or ""
    description = node.description or ""
    states = states_of(node)
    lines.append(
        "%s%s name=%r description=%r states=%s"
        % ("  " * depth, role, name, description, ",".join(states))
    )
    where = "/".join(path + [role + (":" + name if name else "")])
    if depth == 0 and role not in WINDOW_ROLES:
        faults.append("window %r has the role %r" % (name, role))
    # What is not on the screen is not read out.
    read = depth == 0 or "showing" in states
    if read and depth > 0 and "focusable" in states and not name.strip():
        faults.append("%s takes the focus and has no name" % where)
    for text in (name, description) if read else ():
        if CONTROL_NAME.match(text.strip()):
            faults.append("%s is read as the control name %r" % (where, text))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, lines, faults, path + [role])


def focused(node):
    if node.getState().contains(pyatspi.STATE_FOCUSED):
        return node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        found = focused(child) if child is not None else None
        if found is not None:
            return found
    return None


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    app_name = sys.argv[1]
    check = "--check" in sys.argv[2:]
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [a for a in desktop if a is not None and a.name == app_name]
    if not apps:
        print("no application %r on the accessibility bus" % app_name)
        return 1
    if "--focused" in sys.argv[2:]:
        for window in apps[0]:
            found = focused(window) if window is not None else None
            if found is not None:
                print("%s:%s" % (found.getRoleName(), found.name or ""))
                break
        return 0
    lines = []
    faults = []
    for window in apps[0]:
        if window is not None:
            walk(window, 0, lines, faults, [])
    print("\n".join(lines))
    if check and faults:
        for fault in faults:
            print("FAULT: " + fault)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
