"""Reading the viewer's window from screenshots: its two text lines, read glyph cell by glyph
cell against the font.tga the viewer prints with, and the kind of model drawn.

The text is white and stands on a black background, where a white glyph texel of coverage a
blends to the grey a: so a cell of the screen is compared with the glyph's alpha, texel for
texel. A cell that is like no glyph reads "?". This reads the same on every machine whatever
font the build rasterised its font.tga from, since both sides come from the same build.
A font image that cannot be read, or whose glyphs are too alike to tell apart, raises
TestFailure."""
import os
import subprocess

from .core import TestFailure
from .pictures import parse_ppm

# The font's layout: 16 x 16 cells of 16 x 16 texels, the glyph of code c in cell column c % 16
# and cell row c // 16 counted from the top; each glyph keeps to its cell's left nine columns,
# the pen's advance. Lines are 16 pixels apart, the error line's lower edge at 16, the rate
# line's at 0, counted from the bottom of the window.
GRID = 16
CELL = 16
ADVANCE = 9
LINE_BOTTOMS = (16, 0)
TEXT_ROWS = 32           # the two lines at the bottom of the window
CELLS_READ = 24          # per line: as far as the longest expected line and well beyond
PRINTABLE = range(32, 127)

# A cell reads as a glyph when no pixel's channel differs from the glyph's texel by more than
# this; glyphs are checked to differ by more than twice as much, so no cell reads as two.
TEXT_TOLERANCE = 24

LIT = 24                 # a pixel whose brightest channel is above this shows something


def screenshot(display, window, keep_as=None):
    """The window's picture now; with keep_as, also written there as a PNG to look at."""
    done = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                          env=display.env, capture_output=True, timeout=30)
    if done.returncode != 0:
        raise TestFailure(f"no screenshot of window {window}: "
                          f"{done.stderr.decode(errors='replace')}")
    shot = parse_ppm(done.stdout, f"the screenshot of {window}")
    if keep_as:
        os.makedirs(os.path.dirname(os.path.abspath(keep_as)), exist_ok=True)
        subprocess.run(["convert", "ppm:-", keep_as], input=done.stdout, timeout=30,
                       capture_output=True)
    return shot


def _read_tga_alpha(path):
    """(width, height, alpha bytes, top row first) of a 32-bit true-colour TGA, stored plain
    or run-length encoded."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 18:
        raise TestFailure(f"{path}: too short for a TGA header")
    id_length, map_type, image_type = data[0], data[1], data[2]
    width = data[12] | data[13] << 8
    height = data[14] | data[15] << 8
    bits, descriptor = data[16], data[17]
    if map_type != 0 or image_type not in (2, 10) or bits != 32 or descriptor & 0x10:
        raise TestFailure(f"{path}: not a 32-bit true-colour TGA stored left to right")
    pos = 18 + id_length
    count = width * height
    alpha = bytearray()
    if image_type == 2:
        alpha = bytearray(data[pos:pos + 4 * count][3::4])
    else:
        while len(alpha) < count and pos < len(data):
            packet = data[pos]
            pos += 1
            repeat = (packet & 0x7F) + 1
            if packet & 0x80:
                if pos + 4 > len(data):
                    break
                alpha += bytes([data[pos + 3]]) * repeat
                pos += 4
            else:
                alpha += data[pos + 3:pos + 4 * repeat:4]
                pos += 4 * repeat
    if len(alpha) < count:
        raise TestFailure(f"{path}: ends before its {width}x{height} pixels")
    alpha = alpha[:count]
    if not descriptor & 0x20:  # stored bottom row first
        rows = [alpha[y * width:(y + 1) * width] for y in range(height)]
        alpha = b"".join(reversed(rows))
    return width, height, bytes(alpha)


def _check_glyphs_distinct(cells):
    items = list(cells.items())
    for i, (a, ta) in enumerate(items):
        for b, tb in items[i + 1:]:
            if max(abs(p - q) for p, q in zip(ta, tb)) <= 2 * TEXT_TOLERANCE:
                raise TestFailure(f"the glyphs {a!r} and {b!r} are too alike to tell apart")


def glyph_cells(font_path):
    """{character: the left nine columns of its glyph's cell, 16 rows top first, as one tuple}
    for every printable character of the font image."""
    width, height, alpha = _read_tga_alpha(font_path)
    if width != GRID * CELL or height != GRID * CELL:
        raise TestFailure(f"{font_path}: {width}x{height}, not {GRID * CELL}x{GRID * CELL}")
    cells = {}
    for code in PRINTABLE:
        left = (code % GRID) * CELL
        top = (code // GRID) * CELL
        cells[chr(code)] = tuple(alpha[(top + y) * width + left + x]
                                 for y in range(CELL) for x in range(ADVANCE))
    _check_glyphs_distinct(cells)
    return cells


def _screen_cell(shot, line_bottom, index):
    """The 9 x 16 (low, high) channel spans, top row first, of character cell `index` of the
    line whose lower edge is `line_bottom` pixels above the bottom of the shot; pixels beyond
    the shot's edges read as black."""
    width, height, rgb = shot.width, shot.height, shot.rgb
    top = height - line_bottom - CELL
    spans = []
    for y in range(top, top + CELL):
        for x in range(index * ADVANCE, (index + 1) * ADVANCE):
            if 0 <= x < width and 0 <= y < height:
                i = 3 * (y * width + x)
                pixel = rgb[i:i + 3]
                spans.append((min(pixel), max(pixel)))
            else:
                spans.append((0, 0))
    return spans


def _read_cell(spans, cells):
    for char, texels in cells.items():
        if all(high - t <= TEXT_TOLERANCE and t - low <= TEXT_TOLERANCE
               for (low, high), t in zip(spans, texels)):
            return char
    return "?"


def read_lines(shot, cells):
    """[error line, frame-rate line] as they stand at the lower left of the shot."""
    return ["".join(_read_cell(_screen_cell(shot, bottom, i), cells)
                    for i in range(CELLS_READ)).rstrip(" ")
            for bottom in LINE_BOTTOMS]


# Colours of the sample's skin as the light leaves them on the screen.
def _is_red(r, g, b):
    return r >= 120 and r >= 2 * g and r >= 2 * b


def _is_white(r, g, b):
    return min(r, g, b) >= 160 and max(r, g, b) - min(r, g, b) <= 40


def _is_blue(r, g, b):
    return b >= 100 and b >= r + 50


def _is_grey(r, g, b):
    return max(r, g, b) - min(r, g, b) <= 12


def _picture_pixels(shot):
    """(x, y, r, g, b) of every lit pixel outside the block where the text may stand."""
    width, height, rgb = shot.width, shot.height, shot.rgb
    text_top = height - LINE_BOTTOMS[0] - CELL
    text_right = CELLS_READ * ADVANCE
    lit = []
    for y in range(height):
        in_text_rows = y >= text_top
        row = 3 * y * width
        for x in range(width):
            i = row + 3 * x
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            if (r > LIT or g > LIT or b > LIT) and not (in_text_rows and x < text_right):
                lit.append((x, y, r, g, b))
    return lit


def _shape_faults(lit, width, height):
    """Why the lit pixels are not the upright rocket in the middle of the window, if they
    are not. The rocket stands about two thirds of the window's height tall."""
    if len(lit) < 0.01 * width * height:
        return [f"only {len(lit)} lit pixels, fewer than 1% of the window"]
    xs = [p[0] for p in lit]
    ys = [p[1] for p in lit]
    faults = []
    centre = (min(xs) + max(xs)) / 2
    if abs(centre - width / 2) > 0.05 * width:
        faults.append(f"the model is centred on x = {centre}, not near {width / 2}")
    tall = max(ys) - min(ys) + 1
    if tall < 0.4 * height:
        faults.append(f"the model is {tall} pixels tall, less than 40% of {height}")
    return faults


def model_report(shot):
    """What the picture outside the text holds, as counts, for a failure message."""
    lit = _picture_pixels(shot)
    counts = [sum(test(*p[2:]) for p in lit) for test in (_is_red, _is_white, _is_blue, _is_grey)]
    return (f"{shot.width}x{shot.height}: {len(lit)} lit pixels, {counts[0]} red, "
            f"{counts[1]} white, {counts[2]} blue, {counts[3]} grey")


def model_faults(shot, kind):
    """Why the picture outside the text is not of the kind given, an empty list when it is:
    "textured" (the sample rocket with its skin: a red nose on top, a white hull, a blue
    porthole), "untextured" (the same shape, lit grey and nothing coloured) or "absent"
    (nothing drawn but the text)."""
    width, height = shot.width, shot.height
    lit = _picture_pixels(shot)
    red = sum(_is_red(*p[2:]) for p in lit)
    white = sum(_is_white(*p[2:]) for p in lit)
    blue = sum(_is_blue(*p[2:]) for p in lit)
    grey = sum(_is_grey(*p[2:]) for p in lit)
    faults = []
    if kind == "absent":
        if lit:
            x, y, r, g, b = lit[0]
            faults.append(f"{len(lit)} lit pixels outside the text, the first at ({x}, {y}): "
                          f"({r}, {g}, {b})")
    elif kind in ("textured", "untextured"):
        faults += _shape_faults(lit, width, height)
    else:
        raise TestFailure(f"unknown kind of model picture {kind!r}")

    if kind == "textured" and not faults:
        # The nose: the top tenth of the model is red paint.
        top = min(p[1] for p in lit)
        tip_rows = max(1, (max(p[1] for p in lit) - top + 1) // 10)
        tip = [p for p in lit if p[1] < top + tip_rows]
        tip_red = sum(_is_red(*p[2:]) for p in tip)
        if tip_red < 0.75 * len(tip):
            faults.append(f"the top {tip_rows} rows of the model hold {tip_red} red pixels "
                          f"of {len(tip)}: no red nose")
        if white < 0.10 * len(lit):
            faults.append(f"{white} white pixels, less than 10% of the model: no white hull")
        if blue < 0.002 * len(lit):
            faults.append(f"{blue} blue pixels: no porthole")
    if kind == "untextured" and grey != len(lit):
        faults.append(f"{len(lit) - grey} coloured pixels ({red} red) on an untextured model")
    return faults
