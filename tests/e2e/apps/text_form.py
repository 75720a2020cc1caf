#!/usr/bin/env python3
"""A GTK 3 form for the keyboard-following tests.

Six one-line text fields in a column, the first focused. Once the window is
mapped it prints one line per field, "field<N> <x> <y> <width> <height>",
with the field's frame in root coordinates, then "ready".
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def frame_of(widget):
    toplevel = widget.get_toplevel()
    origin = toplevel.get_window().get_origin()
    x, y = widget.translate_coordinates(toplevel, 0, 0)
    allocation = widget.get_allocation()
    return (origin[1] + x, origin[2] + y, allocation.width, allocation.height)


def report(fields):
    for index, field in enumerate(fields):
        x, y, w, h = frame_of(field)
        print(f"field{index} {x} {y} {w} {h}", flush=True)
    print("ready", flush=True)
    return False


def main():
    window = Gtk.Window(title="Text form")
    window.set_default_size(520, 420)
    window.move(300, 200)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=18)
    box.set_border_width(24)
    window.add(box)
    fields = []
    for index in range(6):
        field = Gtk.Entry()
        field.get_accessible().set_name(f"Field {index}")
        box.pack_start(field, False, False, 0)
        fields.append(field)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    window.present()
    fields[0].grab_focus()
    GLib.timeout_add(300, report, fields)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
