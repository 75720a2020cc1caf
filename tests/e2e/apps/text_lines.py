#!/usr/bin/env python3
"""An undecorated GTK 3 window showing lines of text in a plain sans font,
black on white, for the text-recognition tests.

usage: text_lines.py X Y WIDTH HEIGHT [LINE ...]

Once the window is mapped and drawn it prints "ready X Y WIDTH HEIGHT" with
its frame in root coordinates.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

CSS = b"""
window { background-color: #ffffff; }
label { color: #000000; font-family: "DejaVu Sans", sans-serif; font-size: 28px; }
"""


def report(window):
    origin = window.get_window().get_origin()
    width, height = window.get_size()
    print(f"ready {origin[1]} {origin[2]} {width} {height}", flush=True)
    return False


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    lines = sys.argv[5:]
    provider = Gtk.CssProvider()
    provider.load_from_data(CSS)
    Gtk.StyleContext.add_provider_for_screen(
        Gtk.Window().get_screen(), provider, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)

    window = Gtk.Window(title="Text lines")
    window.set_decorated(False)
    window.set_resizable(False)
    window.set_size_request(width, height)
    window.move(x, y)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=16)
    box.set_border_width(8 if width < 100 else 40)
    window.add(box)
    for line in lines:
        label = Gtk.Label(label=line)
        label.set_xalign(0.0)
        box.pack_start(label, False, False, 0)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    GLib.timeout_add(300, report, window)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
