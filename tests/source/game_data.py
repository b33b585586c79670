"""What the game-data tests share: md2info run and its output read, the generated game folder
made afresh, and a member of a generated .pak read with the directory layout alone (the tests'
own reading, apart from the program's)."""
import os
import shutil
import struct
import subprocess


def run(md2info, *args):
    """md2info's status, standard output and standard error."""
    done = subprocess.run([md2info, *args], capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")


def fresh_game_folder(make_game_folder, work):
    """The work folder emptied and the generated game folder written into it; its path."""
    shutil.rmtree(work, ignore_errors=True)
    game = os.path.join(work, "game")
    subprocess.run([make_game_folder, game], check=True)
    return game


def pak_member(pak, name):
    """A member's bytes, read with the directory layout alone (the test's own reading)."""
    data = open(pak, "rb").read()
    offset, length = struct.unpack_from("<ii", data, 4)
    for at in range(offset, offset + length, 64):
        stored = data[at:at + 56].split(b"\0")[0].decode()
        where, size = struct.unpack_from("<ii", data, at + 56)
        if stored == name:
            return data[where:where + size]
    raise KeyError(name)
