"""Writes the 7 x 4 picture that every image fixture of tests/tga shows (COLOUR, top row first,
RGBA hex; tests/tga/tga_decode_test.cpp holds the same table as its expected pixels) into the
folder given, as the netpbm files ImageMagick starts from: colour.pam (with alpha), colour.ppm
(without), primaries.ppm (every channel 0 or 255, from 0x80 up) and grey.pgm (the green
channel). Used by fixtures/make_fixtures.sh and skins/make_skins.sh.

    python3 colour_picture.py FOLDER
"""
import sys

COLOUR = [
    "FF0000FF 00FF00F0 0000FFC8 123456A0 FEDCBA78 808080FF 0A141E50",
    "3C78B4FF 3C78B4FF 3C78B4FF 3C78B4FF 3C78B4FF 3C78B4FF 3C78B4FF",
    "C86432FF C86432FF C86432FF 000000FF FFFFFF10 6A0DAD04 33CC6690",
    "102030FF 405060E0 708090D0 A0B0C0B0 D0E0F090 F0E0D070 203040FF",
]


def main(out):
    rows = [[bytes.fromhex(p) for p in row.split()] for row in COLOUR]
    w, h = len(rows[0]), len(rows)
    pixels = [p for row in rows for p in row]
    pam = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h)
    open(out + "/colour.pam", "wb").write(pam + b"".join(pixels))
    open(out + "/colour.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) +
                                          b"".join(p[:3] for p in pixels))
    primaries = b"".join(bytes(255 if c >= 0x80 else 0 for c in p[:3]) for p in pixels)
    open(out + "/primaries.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + primaries)
    open(out + "/grey.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + bytes(p[1] for p in pixels))


if __name__ == "__main__":
    main(sys.argv[1])
