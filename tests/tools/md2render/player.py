#!/usr/bin/env python3
"""A generated player folder for md2render's tests and README's picture: game/players/male/ with
a body tris.md2 standing on its origin (feet at z = 0), a hand-held weapon.md2 playing the same
four frames (held out to the side, raised a little each frame), and a skin for each, each a
plain colour (body red, weapon green) so that a picture tells which is which.

usage: player.py FOLDER   (writes the folder; the tests import it instead)"""
import os
import struct
import sys

# The tests folder, however deep below it this script stands: the one holding the harness.
TESTS = os.path.dirname(os.path.abspath(__file__))
while not os.path.isdir(os.path.join(TESTS, "harness")) and TESTS != os.path.dirname(TESTS):
    TESTS = os.path.dirname(TESTS)
sys.path.insert(0, TESTS)
from harness import md2  # noqa: E402

# A box's twelve triangles, wound the way the drawing shows as outward faces.
FACES = ((0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
         (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3))
TRIANGLES = tuple(((a, b, c), (0, 0, 0)) for a, b, c in FACES)


def box_frame(name, low, high):
    """A frame of the 8 corners of the box from low to high (model units, within 0-255 of
    low's whole part), stored at scale 1 from low."""
    size = [high[k] - low[k] for k in range(3)]
    corners = tuple((round(size[0]) if c & 1 else 0, round(size[1]) if c & 2 else 0,
                     round(size[2]) if c & 4 else 0, 0) for c in range(8))
    return (name, corners, (1.0, 1.0, 1.0), tuple(float(v) for v in low))


def body(frames=4):
    """A figure 20 wide, 12 deep and 56 tall standing on its origin, leaning a little."""
    return md2.model(skins=("players/male/body.tga",), texcoords=((0, 0),), triangles=TRIANGLES,
                     frames=tuple(box_frame(f"stand{f + 1}", (-10 + f, -6, 0), (10 + f, 6, 56))
                                  for f in range(frames)))


def weapon(frames=4):
    """A gun 24 long held out at the figure's right side at chest height, raised each frame."""
    return md2.model(skins=("players/male/weapon.tga",), texcoords=((0, 0),),
                     triangles=TRIANGLES,
                     frames=tuple(box_frame(f"stand{f + 1}", (8 + f, -2, 30 + 2 * f),
                                            (32 + f, 2, 36 + 2 * f)) for f in range(frames)))


def tga(colour, size=8):
    """An uncompressed 24-bit TGA of one colour (stored blue, green, red)."""
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 24, 0)
    return head + bytes((colour[2], colour[1], colour[0])) * (size * size)


def pak(members):
    """A pak archive of (name, bytes) pairs: "PACK", the directory's offset and length, the
    files, then the directory of 64-byte entries (a 56-byte name, offset, length)."""
    data, directory = b"", b""
    for name, content in members:
        directory += name.encode().ljust(56, b"\0") + struct.pack("<2i", 12 + len(data),
                                                                 len(content))
        data += content
    return b"PACK" + struct.pack("<2i", 12 + len(data), len(directory)) + data + directory


def player_files(weapon_frames=4):
    """The player folder's files by name."""
    return {"tris.md2": body(), "weapon.md2": weapon(weapon_frames),
            "body.tga": tga((255, 0, 0)), "weapon.tga": tga((0, 255, 0))}


def write_player(game, weapon_frames=4):
    """Writes game/players/male/ and returns its tris.md2's path."""
    folder = os.path.join(game, "players", "male")
    os.makedirs(folder, exist_ok=True)
    for name, data in player_files(weapon_frames).items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return os.path.join(folder, "tris.md2")


if __name__ == "__main__":
    print(write_player(sys.argv[1]))
