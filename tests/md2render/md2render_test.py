#!/usr/bin/env python3
"""md2render as a program: the sample's picture against tests/reference/md2render_sample.png,
the contact sheet's grid and cells, bad files, bad usage and frames out of range (a --frame that
is not a number names a frame: see animation_test.py). The reader's
reason for a refused file is taken from md2info --json, which reports what the same reader says.

usage: md2render_test.py MD2RENDER MD2INFO ASSET_FOLDER WORK_FOLDER

A picture matches the reference when at most 0.5 % of its pixels have a channel more than 6
levels off."""
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import pictures  # noqa: E402

TOLERANCE = 6
MATCHING_SHARE = 0.995
LABEL_HEIGHT = 20   # the strip under each cell of a sheet that holds the frame's name

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(command):
    done = subprocess.run(command, capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


class Context:
    def __init__(self, md2render, md2info, assets, work):
        self.md2render = md2render
        self.md2info = md2info
        self.model = os.path.join(assets, "tris.md2")
        self.skin = os.path.join(assets, "base.tga")
        self.work = work

    def out(self, name):
        path = os.path.join(self.work, name)
        if os.path.exists(path):
            os.remove(path)
        return path

    def render(self, *args):
        return run([self.md2render, *args])

    def render_picture(self, name, *args):
        """Renders into WORK/name and reads the picture back; None (and a failure) if it fails."""
        path = self.out(name)
        status, out, err = self.render(*args, "-o", path)
        if not check(status == 0 and err == "", f"md2render {args}: status {status}, {err!r}"):
            return None
        return pictures.read_picture(path)

    def write_model_with_frames(self, name, frames):
        """The sample with its header saying it has only the first `frames` frames."""
        with open(self.model, "rb") as f:
            data = bytearray(f.read())
        struct.pack_into("<i", data, 40, frames)  # frameTotal, the eleventh header value
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


def test_sample_picture(c):
    picture = c.render_picture("sample.png", c.model, "--skin", c.skin)
    if picture is None:
        return
    reference = pictures.read_picture(pictures.reference_path("md2render_sample.png"))
    check((picture.width, picture.height) == (640, 480),
          f"the default size is {picture.width}x{picture.height}")
    differing, total, largest = pictures.compare(picture, reference, TOLERANCE)
    check(differing <= total * (1 - MATCHING_SHARE),
          f"sample.png differs from the reference in {differing} of {total} pixels "
          f"(largest channel difference {largest})")

    # The same model without a skin: lit in OpenGL's plain grey material.
    plain = c.render_picture("untextured.png", c.model)
    if plain:
        check(pictures.lit_pixels(plain) > 10000, "untextured: no model drawn")
        check(pictures.coloured_pixels(plain) == 0, "untextured: the model is not grey")

    # Another size draws the same view, scaled with the height about the centre.
    small = c.render_picture("small.png", c.model, "--skin", c.skin, "--size", "320x240")
    if small:
        check((small.width, small.height) == (320, 240), "--size 320x240 ignored")
        box = pictures.lit_box(small)
        full = pictures.lit_box(picture)
        expected = tuple(v / 2 for v in full)
        check(box and max(abs(a - b) for a, b in zip(box, expected)) <= 2,
              f"at 320x240 the model lies in {box}, not about {expected}")

    # Frames differ (the flame moves), and each is what --frame names.
    last = c.render_picture("frame7.png", c.model, "--skin", c.skin, "--frame", "7")
    if last:
        check(pictures.compare(last, picture, 0)[0] > 0, "--frame 7 draws the same as frame 0")


def test_sheet(c):
    width, height = 96, 72
    singles = []
    for frame in range(8):
        singles.append(c.render_picture(f"single{frame}.png", c.model, "--skin", c.skin,
                                        "--size", f"{width}x{height}", "--frame", str(frame)))
    if any(s is None for s in singles):
        return
    sheet = c.render_picture("sheet.png", c.model, "--skin", c.skin, "--sheet",
                             "--size", f"{width}x{height}")
    if sheet is None:
        return
    cell_height = height + LABEL_HEIGHT
    # Eight frames: three columns, three rows, the ninth cell empty.
    if not check((sheet.width, sheet.height) == (3 * width, 3 * cell_height),
                 f"the sheet of 8 frames is {sheet.width}x{sheet.height}, not 3 by 3 cells"):
        return
    labels = []
    for cell in range(9):
        left, top = (cell % 3) * width, (cell // 3) * cell_height
        image = sheet.crop(left, top, width, height)
        label = sheet.crop(left, top + height, width, LABEL_HEIGHT)
        if cell < 8:
            differing = pictures.compare(image, singles[cell], 0)[0]
            check(differing == 0, f"cell {cell} is not frame {cell} ({differing} pixels differ)")
            check(pictures.lit_pixels(label, 128) > 20, f"cell {cell} has no name under it")
            labels.append(label.rgb)
        else:
            check(pictures.lit_pixels(image) == 0 and pictures.lit_pixels(label) == 0,
                  "the cell after the last frame is not empty")
    check(len(set(labels)) == 8, "the frames' names are not all different")

    # The grid follows from the frame count: as many columns as the square root rounded up, as
    # many rows as needed.
    grids = {1: (1, 1), 2: (2, 1), 3: (2, 2), 4: (2, 2), 5: (3, 2), 7: (3, 3)}
    for frames, (columns, rows) in grids.items():
        model = c.write_model_with_frames(f"frames{frames}.md2", frames)
        part = c.render_picture(f"sheet{frames}.png", model, "--sheet", "--size", "40x30")
        if part:
            check((part.width, part.height) == (columns * 40, rows * (30 + LABEL_HEIGHT)),
                  f"{frames} frames: a sheet of {part.width}x{part.height}, "
                  f"not {columns} by {rows} cells")


def reader_reason(c, path):
    status, out, err = run([c.md2info, "--json", path])
    return json.loads(out)[0]["reason"]


def test_bad_files(c):
    missing = os.path.join(c.work, "missing.md2")
    not_md2 = os.path.join(c.work, "not-md2.md2")
    with open(not_md2, "wb") as f:
        f.write(b"IDP3" + bytes(200))
    truncated = os.path.join(c.work, "truncated.md2")
    with open(c.model, "rb") as f:
        head = f.read(3000)
    with open(truncated, "wb") as f:
        f.write(head)
    for path in (missing, not_md2, truncated):
        reason = reader_reason(c, path)
        output = c.out("bad.png")
        status, out, err = c.render(path, "-o", output)
        check(status == 1, f"{path}: status {status}, not 1")
        check(err == f"md2render: {path}: {reason}\n",
              f"{path}: the message {err!r} does not give the reader's reason {reason!r}")
        check(not os.path.exists(output), f"{path}: a picture was written")

    not_image = os.path.join(c.work, "not-an-image.png")
    with open(not_image, "wb") as f:
        f.write(b"this is text, not a picture\n")
    for skin, reason in ((os.path.join(c.work, "missing.png"), "cannot open the file"),
                         (not_image, "not an image")):
        status, out, err = c.render(c.model, "--skin", skin, "-o", c.out("bad.png"))
        check(status == 1 and err.startswith(f"md2render: {skin}: {reason}"),
              f"skin {skin}: status {status}, {err!r}")

    unwritable = os.path.join(c.work, "no-such-folder", "out.png")
    status, out, err = c.render(c.model, "-o", unwritable)
    check(status == 1 and err.startswith(f"md2render: {unwritable}: cannot write"),
          f"unwritable output: status {status}, {err!r}")


def test_frames_out_of_range(c):
    for frame in ("8", "-1", "100000"):
        status, out, err = c.render(c.model, "--frame", frame, "-o", c.out("range.png"))
        check(status == 1 and err.startswith(f"md2render: {c.model}: there is no frame {frame}"),
              f"--frame {frame}: status {status}, {err!r}")


def test_usage(c):
    out_png = os.path.join(c.work, "usage.png")
    bad = [
        [],
        [c.model],
        ["-o", out_png],
        [c.model, c.model, "-o", out_png],
        [c.model, "--colour", "-o", out_png],
        [c.model, "-o"],
        [c.model, "--skin"],
        [c.model, "--frame", "", "-o", out_png],
        [c.model, "--size", "0x10", "-o", out_png],
        [c.model, "--size", "64", "-o", out_png],
        [c.model, "--size", "64x", "-o", out_png],
        [c.model, "--size", "64x48x2", "-o", out_png],
        [c.model, "--size", "8193x10", "-o", out_png],
        [c.model, "--size", "-64x48", "-o", out_png],
    ]
    for args in bad:
        status, out, err = c.render(*args)
        check(status == 2 and "usage: md2render" in err, f"{args}: status {status}, {err!r}")
    status, out, err = c.render("--help")
    check(status == 0 and out.startswith("usage: md2render") and err == "",
          f"--help: status {status}")


def main():
    md2render, md2info, assets, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    c = Context(md2render, md2info, assets, work)
    for test in (test_sample_picture, test_sheet, test_bad_files, test_frames_out_of_range,
                 test_usage):
        before = len(failures)
        test(c)
        print(f"{test.__name__}: {'failed' if len(failures) > before else 'passed'}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
