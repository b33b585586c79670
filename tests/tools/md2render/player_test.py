#!/usr/bin/env python3
"""md2render's default camera and a player's hand-held weapon, on generated models (player.py):
the fit keeps every frame of a model standing on its origin inside the picture and fills most
of its height, where the fixed view cuts it; the weapon.md2 beside a tris.md2 is drawn with its
own skin on the body's frame (green where the weapon is, none with --weapon none), --weapon FILE
names one, a weapon with fewer frames is left out of the later ones with a warning, a missing
--weapon is refused, and the default weapon is found in the body's archive and through the game
folder's layers.

usage: player_test.py MD2RENDER WORK_FOLDER"""
import os
import shutil
import sys
import zipfile

# The tests folder, however deep below it this script stands: the one holding the harness.
TESTS = os.path.dirname(os.path.abspath(__file__))
while not os.path.isdir(os.path.join(TESTS, "harness")) and TESTS != os.path.dirname(TESTS):
    TESTS = os.path.dirname(TESTS)
sys.path.insert(0, os.path.join(TESTS, "reference"))
import pictures  # noqa: E402
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player  # noqa: E402
from md2render_test import check, failures, run, run_tests  # noqa: E402

WIDTH, HEIGHT = 320, 240


class PlayerContext:
    def __init__(self, md2render, work):
        self.md2render = md2render
        self.work = work
        self.body = player.write_player(os.path.join(work, "game"))
        self.short = player.write_player(os.path.join(work, "short"), weapon_frames=2)

    def render(self, name, *args, expect_err=""):
        """WORK/name drawn at 320x240; the picture, or None (and a failure)."""
        path = os.path.join(self.work, name)
        status, out, err = run([self.md2render, *args, "--size", f"{WIDTH}x{HEIGHT}", "-o", path])
        if not check(status == 0 and (expect_err in err if expect_err else err == ""),
                     f"md2render {args}: status {status}, {err!r}"):
            return None
        return pictures.read_picture(path)


def green_pixels(picture):
    """Pixels of the weapon's green skin: green well above red (the body is red)."""
    p = picture.rgb
    return sum(1 for i in range(0, len(p), 3) if p[i + 1] > 40 and p[i + 1] > 2 * p[i])


def colour_rows(picture, is_colour):
    """The first and last row (top first) holding a pixel of the colour, or None."""
    p, w = picture.rgb, picture.width
    rows = [y for y in range(picture.height)
            if any(is_colour(p[i], p[i + 1]) for i in range(y * w * 3, (y + 1) * w * 3, 3))]
    return (rows[0], rows[-1]) if rows else None


def is_green(r, g):
    return g > 40 and g > 2 * r


def is_red(r, g):
    return r > 40 and r > 2 * g


def red_pixels(picture):
    p = picture.rgb
    return sum(1 for i in range(0, len(p), 3) if p[i] > 40 and p[i] > 2 * p[i + 1])


def test_default_camera_fits_every_frame(c):
    fixed = c.render("fixed.png", c.body, "--weapon", "none", "--camera", "fixed")
    if fixed:
        box = pictures.lit_box(fixed)
        check(box and (box[1] == 0 or box[3] == HEIGHT),
              f"the fixed view does not cut the standing model: {box}")
    heights = []
    for frame in range(4):
        for camera in ((), ("--camera", "fit")):
            picture = c.render(f"fit{frame}{len(camera)}.png", c.body, "--weapon", "none",
                               "--frame", str(frame), *camera)
            if not picture:
                continue
            left, top, right, bottom = pictures.lit_box(picture)
            check(left > 0 and top > 0 and right < WIDTH and bottom < HEIGHT,
                  f"frame {frame} {camera}: the model at {(left, top, right, bottom)} is cut")
            heights.append((bottom - top) / HEIGHT)
    # The fit is of the positions: the drawn pixels of the nearest corner's tip fall a little
    # short of it, so the tallest frame fills somewhat under 90 % of the height.
    check(heights and 0.78 <= max(heights) <= 0.95, f"the frames fill {heights} of the height")


def test_weapon_drawn_on_the_body_frame(c):
    with_weapon = c.render("with.png", c.body)
    without = c.render("without.png", c.body, "--weapon", "none")
    if not (with_weapon and without):
        return
    check(green_pixels(with_weapon) > 500, "the weapon beside tris.md2 is not drawn in its skin")
    check(green_pixels(without) == 0, "--weapon none still draws the weapon")
    check(red_pixels(with_weapon) > 1000 and red_pixels(without) > 1000, "no body drawn")
    differing = pictures.compare(with_weapon, without, 0)[0]
    check(differing >= green_pixels(with_weapon), f"only {differing} pixels differ")
    # The fit holds body and weapon: both inside, and the body moves aside for the weapon.
    box = pictures.lit_box(with_weapon)
    check(box[0] > 0 and box[2] < WIDTH, f"body and weapon at {box} are cut")
    check(pictures.lit_box(without) != box, "the fit is not over the weapon too")
    # Held at chest height and about a tenth of the body's height: loading scales each model on
    # its own, and the weapon is drawn in the body's units.
    green, red = colour_rows(with_weapon, is_green), colour_rows(with_weapon, is_red)
    if check(green and red, "no weapon or no body rows"):
        body_height = red[1] - red[0]
        check(green[1] - green[0] < 0.3 * body_height,
              f"the weapon spans rows {green}, the body {red}: not in the body's scale")
        check(red[0] + 0.2 * body_height < green[0] < red[0] + 0.6 * body_height,
              f"the weapon spans rows {green}, the body {red}: not at chest height")
    # The frame decides the weapon's pose too: it is raised a little each frame.
    later = c.render("with3.png", c.body, "--frame", "3")
    if later:
        check(pictures.compare(later, with_weapon, 0)[0] > 0, "frame 3 draws frame 0")


def test_weapon_named_and_refused(c):
    folder = os.path.dirname(c.body)
    other = os.path.join(folder, "body.md2")
    shutil.copy2(c.body, other)
    alone = c.render("other.png", other)
    named = c.render("named.png", other, "--weapon", os.path.join(folder, "weapon.md2"))
    if alone and named:
        check(green_pixels(alone) == 0, "a model not named tris.md2 takes the weapon beside it")
        check(green_pixels(named) > 500, "--weapon FILE is not drawn")
    missing = os.path.join(c.work, "no-weapon.md2")
    status, out, err = run([c.md2render, c.body, "--weapon", missing, "-o",
                            os.path.join(c.work, "missing.png")])
    check(status == 1 and err.startswith(f"md2render: {missing}: "),
          f"a missing --weapon: status {status}, {err!r}")
    check(not os.path.exists(os.path.join(c.work, "missing.png")), "a picture despite the refusal")


def test_weapon_with_fewer_frames(c):
    warning = "the weapon has 2 frames and the body 4"
    first = c.render("short1.png", c.short, "--frame", "1", expect_err=warning)
    last = c.render("short3.png", c.short, "--frame", "3", expect_err=warning)
    if first and last:
        check(green_pixels(first) > 500, "the weapon's own frame 1 is not drawn")
        check(green_pixels(last) == 0, "a weapon frame that does not exist is drawn")


def test_weapon_in_animations_and_sheets(c):
    sheet = c.render("sheet.png", c.body, "--anim", "stand")
    if sheet:
        cell_height = HEIGHT + 20
        for cell in range(4):
            part = pictures.crop(sheet, (cell % 2) * WIDTH, (cell // 2) * cell_height, WIDTH,
                                 HEIGHT)
            check(green_pixels(part) > 300, f"sheet cell {cell} has no weapon")
            # The sheet is fitted on the animation as each frame's own picture is.
            single = c.render(f"single{cell}.png", c.body, "--frame", str(cell))
            if single:
                differing = pictures.compare(part, single, 0)[0]
                check(differing == 0, f"sheet cell {cell} differs from frame {cell}'s picture "
                      f"in {differing} pixels")
    path = os.path.join(c.work, "stand.webp")
    status, out, err = run([c.md2render, c.body, "--anim", "stand", "--size", "64x48", "-o",
                            path], timeout=120)
    check(status == 0 and os.path.getsize(path) > 0, f"the animation with a weapon: {err!r}")


def test_weapon_from_archives_and_layers(c):
    """The default weapon where the game's data puts it: beside the body in its archive (a pak
    in a game folder, a zip alone), and through the game folder's layers (a loose body whose
    weapon ships only in pak0.pak). Each picture is the loose folder's, pixel for pixel."""
    loose = c.render("layers-loose.png", c.body, "--frame", "2")
    files = player.player_files()
    member = lambda n: ("players/male/" + n, files[n])
    everything = [member(n) for n in ("tris.md2", "weapon.md2", "body.tga", "weapon.tga")]
    in_pak = os.path.join(c.work, "paked")
    os.makedirs(in_pak)
    with open(os.path.join(in_pak, "pak0.pak"), "wb") as f:
        f.write(player.pak(everything))
    lone = os.path.join(c.work, "lone")
    os.makedirs(lone)
    with zipfile.ZipFile(os.path.join(lone, "player.zip"), "w") as z:
        for name, data in everything:
            z.writestr(name, data)
    layered = os.path.join(c.work, "layered")
    os.makedirs(os.path.join(layered, "players", "male"))
    for name in ("tris.md2", "body.tga"):
        with open(os.path.join(layered, "players", "male", name), "wb") as f:
            f.write(files[name])
    with open(os.path.join(layered, "pak0.pak"), "wb") as f:
        f.write(player.pak([member("weapon.md2"), member("weapon.tga")]))
    cases = [
        ("a pak in a game folder", os.path.join(in_pak, "pak0.pak") + ":players/male/tris.md2"),
        ("a zip alone", os.path.join(lone, "player.zip") + ":players/male/tris.md2"),
        ("a loose body, its weapon in pak0.pak",
         os.path.join(layered, "players", "male", "tris.md2")),
    ]
    for number, (what, body) in enumerate(cases):
        picture = c.render(f"layers{number}.png", body, "--frame", "2")
        if picture and loose:
            check(green_pixels(picture) > 500, f"{what}: the weapon is not drawn in its skin")
            differing = pictures.compare(picture, loose, 0)[0]
            check(differing == 0, f"{what}: {differing} pixels differ from the loose folder's")


def main():
    md2render, work = sys.argv[1:]
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    return run_tests((test_default_camera_fits_every_frame, test_weapon_drawn_on_the_body_frame,
                      test_weapon_named_and_refused, test_weapon_with_fewer_frames,
                      test_weapon_in_animations_and_sheets, test_weapon_from_archives_and_layers),
                     PlayerContext(md2render, work))


if __name__ == "__main__":
    sys.exit(main())
