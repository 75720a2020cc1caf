#!/usr/bin/env python3
"""A GTK 3 window with one horizontal scale, as a plug-in's knob would be.

The scale runs from 0 to 30 in whole steps and prints its value above its
slider with a unit ("12 dB"), in a large font, so the printed value moves
with the slider. Every time the value changes it prints
"value <text> <seconds>", the text as drawn and the time on the monotonic
clock (the one C++'s steady clock reads), so a test can tell when the
printed value changed. Once the window is mapped it prints
"scale <x> <y> <width> <height>" (the scale's frame in root coordinates),
"slider <x> <y>" (the slider's centre), "value <text> <seconds>" for the
value it starts at, and "ready".

Arguments: the window's x and y on the root.
"""
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402
from widget_frames import frame_of  # noqa: E402

CSS = b"""
window { background: #ffffff; }
scale value { font-size: 18px; color: #000000; }
"""

LOWEST = 0.0
HIGHEST = 30.0


def text_of(value):
    return f"{value:.0f} dB"


def report(scale):
    x, y, width, height = frame_of(scale)
    print(f"scale {x} {y} {width} {height}", flush=True)
    # GTK keeps a slider's own frame to itself; the slider stands where the
    # value falls along the trough, which spans the scale less its margins.
    share = (scale.get_value() - LOWEST) / (HIGHEST - LOWEST)
    rect = scale.get_range_rect()
    print(f"slider {x + rect.x + share * rect.width:.0f} {y + rect.y + rect.height - 12:.0f}", flush=True)
    print(f"value {text_of(scale.get_value())} {time.monotonic():.6f}", flush=True)
    print("ready", flush=True)
    return False


def main():
    place = (int(sys.argv[1]), int(sys.argv[2])) if len(sys.argv) > 2 else (200, 200)
    provider = Gtk.CssProvider()
    provider.load_from_data(CSS)
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), provider,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    window = Gtk.Window(title="Value scale")
    window.set_default_size(480, 160)
    window.move(*place)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.set_border_width(40)
    window.add(box)

    scale = Gtk.Scale.new_with_range(Gtk.Orientation.HORIZONTAL, LOWEST, HIGHEST, 1.0)
    scale.set_digits(0)
    scale.set_draw_value(True)
    scale.set_value_pos(Gtk.PositionType.TOP)
    scale.set_value(10.0)
    scale.get_accessible().set_description("Gain")
    scale.connect("format-value", lambda _scale, value: text_of(value))

    def changed(changed_scale):
        print(f"value {text_of(changed_scale.get_value())} {time.monotonic():.6f}", flush=True)

    scale.connect("value-changed", changed)
    box.pack_start(scale, True, True, 0)

    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    GLib.timeout_add(300, report, scale)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
