#!/usr/bin/env python3
"""The grid form (form_layout.py) in GTK 3: it reports its fields when
shown and the caret whenever it moves."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Pango", "1.0")
from gi.repository import GLib, Gtk, Pango  # noqa: E402
import form_layout  # noqa: E402
from widget_frames import frame_of  # noqa: E402


def paint_grid(_area, cr):
    for x, y, (red, green, blue) in form_layout.grid_cells():
        cr.set_source_rgb(red / 255.0, green / 255.0, blue / 255.0)
        cr.rectangle(x, y, form_layout.CELL, form_layout.CELL)
        cr.fill()
    return True


def report_caret(field):
    # The layout is laid out again only after the change that moved the
    # caret, so the caret is read once GTK is idle.
    layout = field.get_layout()
    offset_x, offset_y = field.get_layout_offsets()
    strong, _ = layout.get_cursor_pos(field.text_index_to_layout_index(field.get_position()))
    x, y, _, _ = frame_of(field)
    form_layout.report_caret(x + offset_x + strong.x // Pango.SCALE, y + offset_y + strong.y // Pango.SCALE,
                             strong.height // Pango.SCALE)
    return False


def main():
    window = Gtk.Window(title="Grid form")
    window.move(60, 60)
    window.set_resizable(False)
    overlay = Gtk.Overlay()
    grid = Gtk.DrawingArea()
    grid.set_size_request(form_layout.WIDTH, form_layout.HEIGHT)
    grid.connect("draw", paint_grid)
    overlay.add(grid)
    place = Gtk.Fixed()
    overlay.add_overlay(place)
    window.add(overlay)
    fields = []
    for index, (x, y, width) in enumerate(form_layout.FIELDS):
        field = Gtk.Entry()
        field.set_size_request(width, -1)
        field.get_accessible().set_name(f"Field {index}")
        field.connect("notify::cursor-position", lambda f, _: GLib.idle_add(report_caret, f))
        place.put(field, x, y)
        fields.append(field)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    window.present()
    fields[0].grab_focus()

    def announce():
        origin = grid.get_window().get_origin()
        form_layout.announce((origin[1], origin[2]), [frame_of(field) for field in fields])
        return False

    GLib.timeout_add(400, announce)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
