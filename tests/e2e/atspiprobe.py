#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A screen reader's view of the program's main window, read from the accessibility bus with
# pyatspi and printed as JSON for the test that runs it:
#   atspiprobe.py controls    every control but the board's cells: role, name, description,
#                             states, the labels it is labelled by, and rows and columns for a
#                             table
#   atspiprobe.py cell X Y    the board's cell in column X, row Y (from 1): name and states
#   atspiprobe.py watch       prints "ready", then a line for each name a cell is given and
#                             for each cell that takes the focus, until it is ended
import json
import sys

import pyatspi
from gi.repository import GLib

TITLE = "Tavlinor - "


def main_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name.startswith(TITLE):
                return window
    return None


def states(accessible):
    found = accessible.getState()
    return sorted(pyatspi.stateToString(s) for s in found.getStates())


def described(accessible):
    entry = {
        "role": accessible.getRoleName(),
        "name": accessible.name,
        "description": accessible.description,
        "states": states(accessible),
    }
    labels = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    if labels:
        entry["labelledBy"] = labels
    if accessible.getRole() == pyatspi.ROLE_TABLE:
        table = accessible.queryTable()
        entry["rows"] = table.nRows
        entry["columns"] = table.nColumns
    return entry


def controls(window):
    found = []

    def walk(accessible):
        found.append(described(accessible))
        # The board's cells are asked for one by one.
        if accessible.getRole() == pyatspi.ROLE_TABLE:
            return
        for child in accessible:
            if child is not None:
                walk(child)

    walk(window)
    return found


def board(window):
    def find(accessible):
        if accessible.getRole() == pyatspi.ROLE_TABLE:
            return accessible
        if accessible.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
            return None
        for child in accessible:
            if child is not None:
                hit = find(child)
                if hit is not None:
                    return hit
        return None

    return find(window)


def watch():
    def told(event):
        if event.source is None:
            return
        # What a text control tells of its text: the lines a list gained or lost.
        if event.type == "object:text-changed:insert":
            print(json.dumps({"inserted": event.any_data}, ensure_ascii=False), flush=True)
            return
        if event.type == "object:text-changed:delete":
            print(json.dumps({"removed": event.any_data}, ensure_ascii=False), flush=True)
            return
        if event.source.getRole() != pyatspi.ROLE_TABLE_CELL:
            return
        if event.type == "object:property-change:accessible-name":
            print(json.dumps({"name": event.source.name}, ensure_ascii=False), flush=True)
        elif event.type == "object:state-changed:focused" and event.detail1 == 1:
            print(json.dumps({"focused": event.source.name}, ensure_ascii=False), flush=True)

    # Qt tells of a name's change to those who listen to every change of a property, as a
    # screen reader does.
    pyatspi.Registry.registerEventListener(told, "object:property-change",
                                           "object:state-changed:focused", "object:text-changed")
    def ready():
        print("ready", flush=True)
        return False

    GLib.idle_add(ready)
    pyatspi.Registry.start()


def main():
    if sys.argv[1:] == ["watch"]:
        watch()
        return 0
    window = main_window()
    if window is None:
        print(json.dumps({"problem": "no window titled " + TITLE}))
        return 0
    if sys.argv[1:] == ["controls"]:
        print(json.dumps(controls(window), ensure_ascii=False))
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "cell":
        table = board(window)
        if table is None:
            print(json.dumps({"problem": "no table in the window"}))
            return 0
        cell = table.queryTable().getAccessibleAt(int(sys.argv[3]) - 1, int(sys.argv[2]) - 1)
        if cell is None:
            print(json.dumps({"problem": "no such cell"}))
            return 0
        print(json.dumps(described(cell), ensure_ascii=False))
        return 0
    print("usage: atspiprobe.py controls | cell X Y | watch", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
