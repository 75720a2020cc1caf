"""The grid form both toolkits show for the keyboard-following tests.

The window's background is the desktop tests' colour grid (cells of 20
pixels; red 40 + 29 * column mod 160, green 40 + 31 * row mod 160, blue
0x60), so a screenshot of a magnified part of it says which part it is.
Six one-line fields stand on it, the first one long enough to type 80
characters into, the others alternating left and right: no 4x view of a
1920 x 1080 screen (480 x 270 of the window) holds two neighbours whole.
Focus moves through them top to bottom.
"""

CELL = 20
WIDTH = 900
HEIGHT = 600
# x, y, width of each field, inside the window.
FIELDS = [(20, 30, 860), (20, 140, 200), (680, 230, 200), (20, 320, 200), (680, 420, 200), (20, 520, 200)]


def grid_colour(column, row):
    """The cell's colour as (red, green, blue), each 0..255."""
    return (40 + (column * 29) % 160, 40 + (row * 31) % 160, 0x60)


def grid_cells():
    """Every cell of the window as (x, y, (red, green, blue))."""
    for column in range(WIDTH // CELL + 1):
        for row in range(HEIGHT // CELL + 1):
            yield column * CELL, row * CELL, grid_colour(column, row)


def announce(window_origin, field_frames):
    """Prints "window <x> <y> <width> <height>", "field<N> <x> <y> <w> <h>"
    for each field, all in root coordinates, then "ready"."""
    print("window %d %d %d %d" % (window_origin[0], window_origin[1], WIDTH, HEIGHT), flush=True)
    for index, (x, y, w, h) in enumerate(field_frames):
        print("field%d %d %d %d %d" % (index, x, y, w, h), flush=True)
    print("ready", flush=True)


def report_caret(x, y, height):
    """Prints "caret <x> <y> <height>": the text caret in root coordinates."""
    print("caret %d %d %d" % (x, y, height), flush=True)
