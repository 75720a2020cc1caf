"""Where GTK 3 widgets stand on the screen, for the test applications."""


def frame_of(widget):
    """The widget's frame in root coordinates: (x, y, width, height)."""
    toplevel = widget.get_toplevel()
    origin = toplevel.get_window().get_origin()
    x, y = widget.translate_coordinates(toplevel, 0, 0)
    allocation = widget.get_allocation()
    return (origin[1] + x, origin[2] + y, allocation.width, allocation.height)


def report(named_widgets):
    """Prints "<name> <x> <y> <width> <height>" for each, then "ready"."""
    for name, widget in named_widgets:
        x, y, w, h = frame_of(widget)
        print(f"{name} {x} {y} {w} {h}", flush=True)
    print("ready", flush=True)
    return False
