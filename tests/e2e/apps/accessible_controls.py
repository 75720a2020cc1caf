#!/usr/bin/env python3
"""A GTK 3 window for the screen-reading tests.

It shows a button titled 'Save' (described 'Save') whose role reads
'button', a plain GTK button 'Open' (its role reads 'push button'), a slider
described 'Volume' at 0.5, and a drawing area with no accessible text at all
(only a role), which a label reader cannot name. Once the window is mapped
it prints one line per control, "<name> <x> <y> <width> <height>", with the
control's frame in root coordinates, then "ready".

  accessible_controls.py [X Y]    the window's top left (100 100 by default)
"""
import sys
import warnings

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Atk", "1.0")
from gi.repository import Atk, Gdk, GLib, Gtk  # noqa: E402
from widget_frames import report  # noqa: E402


def main():
    window = Gtk.Window(title="Accessible controls")
    window.set_default_size(420, 340)
    x, y = (int(sys.argv[1]), int(sys.argv[2])) if len(sys.argv) >= 3 else (100, 100)
    window.move(x, y)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=24)
    box.set_border_width(24)
    window.add(box)

    save = Gtk.Button(label="Save")
    save.get_accessible().set_description("Save")
    # This button names its role with the short word 'button', as toolkits
    # other than GTK do; GTK's own buttons say 'push button'.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        save.get_accessible().set_role(Atk.role_register("button"))
    box.pack_start(save, False, False, 0)

    open_button = Gtk.Button(label="Open")
    box.pack_start(open_button, False, False, 0)

    volume = Gtk.Scale.new_with_range(Gtk.Orientation.HORIZONTAL, 0.0, 1.0, 0.1)
    volume.set_draw_value(False)
    volume.set_value(0.5)
    volume.get_accessible().set_description("Volume")
    box.pack_start(volume, False, False, 0)

    # A plain drawing area: its accessible has a role and nothing else.
    blank = Gtk.DrawingArea()
    blank.set_size_request(200, 60)
    box.pack_start(blank, False, False, 0)

    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    controls = [("save", save), ("open", open_button), ("volume", volume), ("blank", blank)]
    # Report after the first frame, when the window has its final place.
    GLib.timeout_add(300, report, controls)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
