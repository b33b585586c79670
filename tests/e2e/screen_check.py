#!/usr/bin/env python3
"""Reads screenshots of the viewer for the end-to-end tests.

  screen_check.py text SHOT.ppm FONT.tga
      Prints the two lines of text at the lower left of the shot, the error line and then the
      frame-rate line, read cell by cell against the glyphs of FONT.tga, the image the viewer
      prints with. A cell that is like no glyph reads "?". Exits 1 with the reason when the
      files cannot be read.

  screen_check.py model SHOT.ppm KIND
      Checks the picture outside the text: KIND "textured" (the sample rocket with its skin:
      a red nose on top, a white hull, a blue porthole), "untextured" (the same shape, lit grey
      and nothing coloured) or "absent" (nothing drawn but the text). Prints what it measured;
      exits 0 when the picture is of that kind, 1 with the reason when not.

The screenshot is a binary PPM as `import -window ID ppm:FILE` writes it. The text is white
and stands on a black background, where a white glyph texel of coverage a blends to the grey
a: so a cell of the screen is compared with the glyph's alpha, texel for texel.
"""
import sys

# The font's layout: 16 x 16 cells of 16 x 16 texels, the glyph of code c in cell column c % 16
# and cell row c // 16 counted from the top; each glyph keeps to its cell's left nine columns,
# the pen's advance. Lines are 16 pixels apart, the error line's lower edge at 16, the rate
# line's at 0, counted from the bottom of the window.
GRID = 16
CELL = 16
ADVANCE = 9
LINE_BOTTOMS = (16, 0)
CELLS_READ = 24          # per line: as far as the longest expected line and well beyond
PRINTABLE = range(32, 127)

# A cell reads as a glyph when no pixel's channel differs from the glyph's texel by more than
# this; glyphs are checked below to differ by more than twice as much, so no cell reads as two.
TEXT_TOLERANCE = 24

LIT = 24                 # a pixel whose brightest channel is above this shows something


def fail(reason):
    print(reason, file=sys.stderr)
    sys.exit(1)


def read_ppm(path):
    """Returns (width, height, rgb bytes, top row first)."""
    with open(path, 'rb') as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b'P6' or fields[3] != b'255':
        fail(f'{path}: not an 8-bit binary PPM')
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos:pos + 3 * width * height]
    if len(pixels) != 3 * width * height:
        fail(f'{path}: ends before its {width}x{height} pixels')
    return width, height, pixels


def read_tga_alpha(path):
    """Returns (width, height, alpha bytes, top row first) of a 32-bit true-colour TGA, stored
    plain or run-length encoded."""
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 18:
        fail(f'{path}: too short for a TGA header')
    id_length, map_type, image_type = data[0], data[1], data[2]
    width = data[12] | data[13] << 8
    height = data[14] | data[15] << 8
    bits, descriptor = data[16], data[17]
    if map_type != 0 or image_type not in (2, 10) or bits != 32 or descriptor & 0x10:
        fail(f'{path}: not a 32-bit true-colour TGA stored left to right')
    pos = 18 + id_length
    count = width * height
    alpha = bytearray()
    if image_type == 2:
        pixels = data[pos:pos + 4 * count]
        alpha = bytearray(pixels[3::4])
    else:
        while len(alpha) < count and pos < len(data):
            packet = data[pos]
            pos += 1
            run = (packet & 0x7F) + 1
            if packet & 0x80:
                if pos + 4 > len(data):
                    break
                alpha += bytes([data[pos + 3]]) * run
                pos += 4
            else:
                alpha += data[pos + 3:pos + 4 * run:4]
                pos += 4 * run
    if len(alpha) < count:
        fail(f'{path}: ends before its {width}x{height} pixels')
    alpha = alpha[:count]
    if not descriptor & 0x20:  # stored bottom row first
        rows = [alpha[y * width:(y + 1) * width] for y in range(height)]
        alpha = b''.join(reversed(rows))
    return width, height, bytes(alpha)


def glyph_cells(font_path):
    """The left nine columns of each printable glyph's cell, 16 rows top first, as one tuple."""
    width, height, alpha = read_tga_alpha(font_path)
    if width != GRID * CELL or height != GRID * CELL:
        fail(f'{font_path}: {width}x{height}, not {GRID * CELL}x{GRID * CELL}')
    cells = {}
    for code in PRINTABLE:
        left = (code % GRID) * CELL
        top = (code // GRID) * CELL
        cells[chr(code)] = tuple(alpha[(top + y) * width + left + x]
                                 for y in range(CELL) for x in range(ADVANCE))
    return cells


def check_glyphs_distinct(cells):
    items = list(cells.items())
    for i, (a, ta) in enumerate(items):
        for b, tb in items[i + 1:]:
            if max(abs(p - q) for p, q in zip(ta, tb)) <= 2 * TEXT_TOLERANCE:
                fail(f'the glyphs {a!r} and {b!r} are too alike to tell apart')


def screen_cell(shot, line_bottom, index):
    """The 9 x 16 pixels, top row first, of character cell `index` of the line whose lower
    edge is `line_bottom` pixels above the bottom of the shot, each as an (r, g, b) triple;
    pixels beyond the shot's edges read as black."""
    width, height, rgb = shot
    top = height - line_bottom - CELL
    pixels = []
    for y in range(top, top + CELL):
        for x in range(index * ADVANCE, (index + 1) * ADVANCE):
            if 0 <= x < width and 0 <= y < height:
                i = 3 * (y * width + x)
                pixels.append((rgb[i], rgb[i + 1], rgb[i + 2]))
            else:
                pixels.append((0, 0, 0))
    return pixels


def read_cell(pixels, cells):
    """The glyph within the tolerance of the cell, the only one since glyphs differ by more
    than twice the tolerance, or "?"."""
    spans = [(min(p), max(p)) for p in pixels]
    for char, texels in cells.items():
        if all(high - t <= TEXT_TOLERANCE and t - low <= TEXT_TOLERANCE
               for (low, high), t in zip(spans, texels)):
            return char
    return '?'


def read_lines(shot, cells):
    return [''.join(read_cell(screen_cell(shot, bottom, i), cells)
                    for i in range(CELLS_READ)).rstrip(' ')
            for bottom in LINE_BOTTOMS]


def command_text(shot_path, font_path):
    cells = glyph_cells(font_path)
    check_glyphs_distinct(cells)
    for line in read_lines(read_ppm(shot_path), cells):
        print(line)


# Colours of the sample's skin as the light leaves them on the screen.
def is_red(r, g, b):
    return r >= 120 and r >= 2 * g and r >= 2 * b


def is_white(r, g, b):
    return min(r, g, b) >= 160 and max(r, g, b) - min(r, g, b) <= 40


def is_blue(r, g, b):
    return b >= 100 and b >= r + 50


def is_grey(r, g, b):
    return max(r, g, b) - min(r, g, b) <= 12


def picture_pixels(shot):
    """(x, y, r, g, b) of every lit pixel outside the block where the text may stand."""
    width, height, rgb = shot
    text_top = height - LINE_BOTTOMS[0] - CELL
    text_right = CELLS_READ * ADVANCE
    lit = []
    for y in range(height):
        in_text_rows = y >= text_top
        row = 3 * y * width
        for x in range(width):
            i = row + 3 * x
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            if max(r, g, b) > LIT and not (in_text_rows and x < text_right):
                lit.append((x, y, r, g, b))
    return lit


def shape_faults(lit, width, height):
    """Why the lit pixels are not the upright rocket in the middle of the window, if they
    are not. The rocket stands about two thirds of the window's height tall."""
    if len(lit) < 0.01 * width * height:
        return [f'only {len(lit)} lit pixels, fewer than 1% of the window']
    xs = [p[0] for p in lit]
    ys = [p[1] for p in lit]
    faults = []
    centre = (min(xs) + max(xs)) / 2
    if abs(centre - width / 2) > 0.05 * width:
        faults.append(f'the model is centred on x = {centre}, not near {width / 2}')
    tall = max(ys) - min(ys) + 1
    if tall < 0.4 * height:
        faults.append(f'the model is {tall} pixels tall, less than 40% of {height}')
    return faults


def command_model(shot_path, kind):
    shot = read_ppm(shot_path)
    width, height, _ = shot
    lit = picture_pixels(shot)
    red = sum(is_red(*p[2:]) for p in lit)
    white = sum(is_white(*p[2:]) for p in lit)
    blue = sum(is_blue(*p[2:]) for p in lit)
    grey = sum(is_grey(*p[2:]) for p in lit)
    print(f'{width}x{height}: {len(lit)} lit pixels, {red} red, {white} white, {blue} blue, '
          f'{grey} grey')

    faults = []
    if kind == 'absent':
        if lit:
            x, y, r, g, b = lit[0]
            faults.append(f'{len(lit)} lit pixels outside the text, the first at ({x}, {y}): '
                          f'({r}, {g}, {b})')
    elif kind in ('textured', 'untextured'):
        faults += shape_faults(lit, width, height)
    else:
        fail(f'unknown kind {kind}')

    if kind == 'textured' and not faults:
        # The nose: the top tenth of the model is red paint.
        top = min(p[1] for p in lit)
        tip_rows = max(1, (max(p[1] for p in lit) - top + 1) // 10)
        tip = [p for p in lit if p[1] < top + tip_rows]
        tip_red = sum(is_red(*p[2:]) for p in tip)
        if tip_red < 0.75 * len(tip):
            faults.append(f'the top {tip_rows} rows of the model hold {tip_red} red pixels '
                          f'of {len(tip)}: no red nose')
        if white < 0.10 * len(lit):
            faults.append(f'{white} white pixels, less than 10% of the model: no white hull')
        if blue < 0.002 * len(lit):
            faults.append(f'{blue} blue pixels: no porthole')
    if kind == 'untextured' and grey != len(lit):
        faults.append(f'{len(lit) - grey} coloured pixels ({red} red) on an untextured model')

    if faults:
        fail('; '.join(faults))


def main(argv):
    if len(argv) == 4 and argv[1] == 'text':
        command_text(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == 'model':
        command_model(argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == '__main__':
    main(sys.argv)
