#!/usr/bin/python3
"""A GTK 3 window that logs, one line each on standard output, the pointer
buttons, motion, wheel and keys it receives, in root coordinates.

Arguments: X Y WIDTH HEIGHT [--warp-while-pressed] [--grid]. With
--warp-while-pressed the window behaves like an endless knob: while button 1 is
held it logs how far each motion moved the pointer and puts the pointer back
where the press was. With --grid it paints the display tests' colour grid
(20-pixel cells; red from the column, green from the row, blue 0x60), so a
picture of it tells which cell any pixel came from."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401

x, y, width, height = (int(v) for v in sys.argv[1:5])
warp_while_pressed = "--warp-while-pressed" in sys.argv[5:]
paint_grid = "--grid" in sys.argv[5:]
CELL = 20


def log(line):
    print(line, flush=True)


window = Gtk.Window(title="vistrel-gtk-input-log")
window.set_decorated(False)
window.move(x, y)
window.set_default_size(width, height)
area = Gtk.DrawingArea()
area.set_can_focus(True)
area.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.BUTTON_RELEASE_MASK |
                Gdk.EventMask.POINTER_MOTION_MASK | Gdk.EventMask.SCROLL_MASK |
                Gdk.EventMask.KEY_PRESS_MASK | Gdk.EventMask.KEY_RELEASE_MASK)
window.add(area)
anchor = None


def on_press(_widget, event):
    global anchor
    if event.type != Gdk.EventType.BUTTON_PRESS:
        return True  # double and triple clicks repeat the press; one line is enough
    log("press %d %.0f %.0f" % (event.button, event.x_root, event.y_root))
    if event.button == 1:
        anchor = (event.x_root, event.y_root)
    area.grab_focus()
    return True


def on_release(_widget, event):
    global anchor
    log("release %d %.0f %.0f" % (event.button, event.x_root, event.y_root))
    if event.button == 1:
        anchor = None
    return True


def on_motion(_widget, event):
    if warp_while_pressed and anchor is not None:
        dx, dy = event.x_root - anchor[0], event.y_root - anchor[1]
        if dx == 0 and dy == 0:
            return True
        log("drag-delta %.1f %.1f" % (dx, dy))
        event.device.warp(window.get_screen(), int(anchor[0]), int(anchor[1]))
        return True
    log("motion %.1f %.1f" % (event.x_root, event.y_root))
    return True


def on_scroll(_widget, event):
    names = {Gdk.ScrollDirection.UP: "up", Gdk.ScrollDirection.DOWN: "down",
             Gdk.ScrollDirection.LEFT: "left", Gdk.ScrollDirection.RIGHT: "right"}
    if event.direction in names:
        log("scroll %s" % names[event.direction])
    return True


def on_key(_widget, event):
    kind = "key-press" if event.type == Gdk.EventType.KEY_PRESS else "key-release"
    log("%s %s" % (kind, Gdk.keyval_name(event.keyval)))
    return True


def on_draw(_widget, cr):
    for column in range(area.get_allocated_width() // CELL + 1):
        for row in range(area.get_allocated_height() // CELL + 1):
            cr.set_source_rgb((40 + (column * 29) % 160) / 255.0, (40 + (row * 31) % 160) / 255.0, 0x60 / 255.0)
            cr.rectangle(column * CELL, row * CELL, CELL, CELL)
            cr.fill()
    return True


def announce():
    origin = area.get_window().get_origin()
    log("ready %d %d %d %d %d" % (window.get_window().get_xid(), origin.x, origin.y,
                                  area.get_allocated_width(), area.get_allocated_height()))
    return False


area.connect("button-press-event", on_press)
area.connect("button-release-event", on_release)
area.connect("motion-notify-event", on_motion)
area.connect("scroll-event", on_scroll)
area.connect("key-press-event", on_key)
area.connect("key-release-event", on_key)
if paint_grid:
    area.connect("draw", on_draw)
window.connect("destroy", Gtk.main_quit)
window.show_all()
area.grab_focus()
window.present()
GLib.timeout_add(400, announce)
Gtk.main()
