#!/usr/bin/env python3
"""Walls between the folders: which folder may include which, where the GUI
toolkit may be used, and that every user-facing text lives in base/messages.

Run by ctest with the source folder as its argument; prints each breach."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1])
PRODUCT = ["base", "platform", "engine", "cli", "uiservice", "host"]
# Which folders each folder may include from (its own is always allowed).
ALLOWED = {
    "base": set(),
    "platform": {"base"},
    "engine": {"base", "platform"},
    "uiservice": {"base", "platform", "engine"},
    "cli": {"base", "platform", "engine"},
    "host": {"base", "platform", "engine", "uiservice", "host"},
}
# The process entry picks a face, so it may reach the window's entry too.
ENTRY = {"cli/main.cpp", "cli/gui_face_builtin.cpp", "cli/gui_face_module.cpp", "cli/gui_face_window.cpp"}
TOOLKIT = re.compile(r'#\s*include\s*[<"](gtk/|gdk/|webkit2/|webkit/|libsoup/|glib|gio/|jsc/)')
INCLUDE = re.compile(r'#\s*include\s*"([a-z_]+)/')
# A string literal holding CJK text or full-width punctuation.
CJK_LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef](?:[^"\\\n]|\\.)*"')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)


def strip_comments(text):
    # Good enough for this code base: no "//" inside the literals we look for.
    return COMMENT.sub("", text)


def main():
    breaches = []
    for top in PRODUCT:
        for path in sorted((ROOT / top).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            rel = path.relative_to(ROOT).as_posix()
            text = path.read_text(encoding="utf-8", errors="replace")
            code = strip_comments(text)
            for target in INCLUDE.findall(code):
                if target in PRODUCT and target != top and target not in ALLOWED[top] and rel not in ENTRY:
                    breaches.append(f"{rel}: includes {target}/ (points upward)")
            if TOOLKIT.search(code) and not rel.startswith("host/gtk/"):
                breaches.append(f"{rel}: uses the GUI toolkit outside host/gtk/")
            if not rel.startswith("base/messages"):
                for literal in CJK_LITERAL.findall(code):
                    breaches.append(f"{rel}: user-facing text outside base/messages: {literal[:40]}")
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
