"""Pictures for the end-to-end tests: reading PNG files (and screenshots) as 8-bit RGB, cropping,
and comparing two pictures with a tolerance. ImageMagick's convert decodes; everything else is
plain Python. The reference pictures in tests/reference were made by the project's own code and
checked by eye before they were committed. A file that cannot be decoded raises ValueError or
CalledProcessError."""
import os
import subprocess

REFERENCE_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference")


def reference_path(name):
    return os.path.normpath(os.path.join(REFERENCE_FOLDER, name))


class Picture:
    """width by height pixels of 3 bytes each, rows top first."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, left, top, width, height):
        rows = []
        for y in range(top, top + height):
            start = (y * self.width + left) * 3
            rows.append(self.rgb[start:start + width * 3])
        return Picture(width, height, b"".join(rows))


def read_picture(path):
    """Decodes any image ImageMagick reads into a Picture (alpha dropped)."""
    done = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"],
                          capture_output=True, timeout=60, check=True)
    return parse_ppm(done.stdout, path)


def parse_ppm(data, path="the picture"):
    """A Picture of a binary PPM with 8-bit channels."""
    # A binary PPM: "P6", width, height, maximum value, one whitespace byte, then the pixels.
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: unexpected PPM header {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position:position + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: ends before its {width}x{height} pixels")
    return Picture(width, height, pixels)


def crop(picture, left, top, width, height):
    return picture.crop(left, top, width, height)


def compare(a, b, tolerance):
    """(pixels with some channel more than `tolerance` levels off, all pixels, largest channel
    difference) for two pictures of the same size."""
    if (a.width, a.height) != (b.width, b.height):
        raise ValueError(f"sizes differ: {a.width}x{a.height} and {b.width}x{b.height}")
    total = a.width * a.height
    if a.rgb == b.rgb:
        return 0, total, 0
    differing = 0
    largest = 0
    pa, pb = a.rgb, b.rgb
    for i in range(0, len(pa), 3):
        d = max(abs(pa[i] - pb[i]), abs(pa[i + 1] - pb[i + 1]), abs(pa[i + 2] - pb[i + 2]))
        if d > tolerance:
            differing += 1
        if d > largest:
            largest = d
    return differing, total, largest


def lit_pixels(picture, level=0):
    """Pixels with some channel above `level`: anything drawn on the black background."""
    p = picture.rgb
    return sum(1 for i in range(0, len(p), 3) if p[i] > level or p[i + 1] > level or p[i + 2] > level)


def coloured_pixels(picture, spread=2):
    """Pixels whose channels differ by more than `spread`: not grey."""
    p = picture.rgb
    return sum(1 for i in range(0, len(p), 3)
               if abs(p[i] - p[i + 1]) > spread or abs(p[i + 1] - p[i + 2]) > spread)


def lit_box(picture, level=0):
    """(left, top, right, bottom) of the pixels with some channel above `level`, right and bottom
    exclusive; None when nothing is lit."""
    left = top = None
    right = bottom = 0
    w = picture.width
    p = picture.rgb
    for y in range(picture.height):
        row = p[y * w * 3:(y + 1) * w * 3]
        xs = [i // 3 for i in range(0, len(row), 3) if max(row[i], row[i + 1], row[i + 2]) > level]
        if not xs:
            continue
        top = y if top is None else top
        bottom = y + 1
        left = xs[0] if left is None else min(left, xs[0])
        right = max(right, xs[-1] + 1)
    return None if top is None else (left, top, right, bottom)


def save_picture(picture, path):
    """Writes the picture as a PNG (or whatever the name's extension says) to look at."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    header = b"P6\n%d %d\n255\n" % (picture.width, picture.height)
    subprocess.run(["convert", "ppm:-", path], input=header + bytes(picture.rgb), timeout=60,
                   capture_output=True, check=True)
