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
from widget_frames import report  # noqa: E402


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
    GLib.timeout_add(300, report, [(f"field{index}", field) for index, field in enumerate(fields)])
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
