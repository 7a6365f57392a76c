"""Adds "Who is using this?" to the context menus of Nautilus (through
nautilus-python) and Caja (through caja-python): for the selected files,
folders and mount points, and for the folder shown. Starts `quarrow PATH...`,
which opens the window with those paths."""
import subprocess
import sys

from gi.repository import GObject

# The loader has already imported its own file manager's bindings.
if "gi.repository.Caja" in sys.modules:
    from gi.repository import Caja as FileManager
else:
    from gi.repository import Nautilus as FileManager

LABEL = "Who is using this?"
TIP = "Show the processes that keep this in use"


def local_paths(items):
    paths = []
    for item in items:
        location = item.get_location()
        path = location.get_path() if location is not None else None
        if path is None:
            return []  # not a local file: nothing to ask the kernel about
        paths.append(path)
    return paths


def menu_item(name, paths):
    item = FileManager.MenuItem(name=name, label=LABEL, tip=TIP, icon="quarrow")
    item.connect("activate", lambda _item: subprocess.Popen(["quarrow", *paths]))
    return [item]


class QuarrowMenu(GObject.GObject, FileManager.MenuProvider):
    # Nautilus 43 and later pass (files); older versions and Caja pass
    # (window, files).
    def get_file_items(self, *args):
        paths = local_paths(args[-1])
        return menu_item("Quarrow::WhoIsUsing", paths) if paths else []

    def get_background_items(self, *args):
        paths = local_paths([args[-1]])
        return menu_item("Quarrow::WhoIsUsingFolder", paths) if paths else []
