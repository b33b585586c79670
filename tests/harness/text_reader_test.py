#!/usr/bin/env python3
"""The harness's reading of the two text lines, on pictures made here from the glyphs of the
build's font.tga, white on black as the viewer prints them: what it reads is what was put
there, a glyph shifted or off by more than the tolerance reads "?", and nothing reads as
nothing. Every end-to-end assertion about the text rests on this reader.

usage: text_reader_test.py FONT.tga"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import screen  # noqa: E402


def printed(cells, width, height, lines, shift=0, change=0, changed_cell=None):
    """A black picture with lines[0] and lines[1] printed at the lower left as the viewer
    prints them, moved `shift` pixels right; every texel of glyph number changed_cell of the
    first line made `change` levels darker where it is lit."""
    rgb = bytearray(3 * width * height)
    for line, bottom in zip(lines, screen.LINE_BOTTOMS):
        top = height - bottom - screen.CELL
        for index, char in enumerate(line):
            alpha = cells[char]
            for y in range(screen.CELL):
                for x in range(screen.ADVANCE):
                    value = alpha[y * screen.ADVANCE + x]
                    if value and index == changed_cell and line is lines[0]:
                        value = max(0, value - change)
                    px = index * screen.ADVANCE + x + shift
                    if 0 <= px < width and value:
                        i = 3 * ((top + y) * width + px)
                        rgb[i:i + 3] = bytes((value,)) * 3
    return harness.Picture(width, height, bytes(rgb))


def main():
    cells = harness.glyph_cells(sys.argv[1])
    checks = harness.Checks()
    cases = [
        ("the two lines", dict(lines=("no error", "FPS: 882.6")), ["no error", "FPS: 882.6"]),
        ("every printable character", dict(lines=("".join(map(chr, range(33, 57))),
                                                  "".join(map(chr, range(57, 81))))),
         ["".join(map(chr, range(33, 57))), "".join(map(chr, range(57, 81)))]),
        ("nothing", dict(lines=("", "")), ["", ""]),
        ("lines one pixel to the right", dict(lines=("no error", "FPS: 1.0"), shift=1),
         ["?? ??????", "???? ???"]),  # the last "r" reaches into a ninth cell
        ("a glyph as far off as allowed",
         dict(lines=("no error", ""), change=screen.TEXT_TOLERANCE, changed_cell=3),
         ["no error", ""]),
        ("a glyph one level further off",
         dict(lines=("no error", ""), change=screen.TEXT_TOLERANCE + 1, changed_cell=3),
         ["no ?rror", ""]),
    ]
    for name, arguments, expected in cases:
        read = harness.read_lines(printed(cells, 640, 480, **arguments), cells)
        checks(read == expected, f"{name}: read {read}, expected {expected}")
    return checks.report("text reader")


if __name__ == "__main__":
    sys.exit(main())
