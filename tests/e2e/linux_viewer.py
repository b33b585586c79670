#!/usr/bin/env python3
"""The Linux viewer end to end, on a virtual X server of its own, run from a temporary folder
that holds the assets a case chooses (the viewer reads them by bare name from its working
directory).

usage: linux_viewer.py CASE MD2VIEW ASSET_FOLDER WORK_FOLDER
CASE is one of: window, close, resize, resizes, escape_held, failures, drop. What either viewer
does with missing and spoilt assets is the fault table's (fault_table.py), run for both.
Screenshots are left in WORK_FOLDER.

Screenshots are compared with tests/reference/scene_640x480.png, the scene's first frame drawn
off screen: a pixel matches when no channel is more than 6 levels off, and 99.5 % of the pixels
must match. The bottom 32 rows hold the two text lines: they are left out of that comparison
and read glyph cell by glyph cell against the font.tga of the same build (the frame-rate
figure differs from run to run, and the glyphs follow the font the build rasterised)."""
import contextlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import TestFailure, pictures, wait_until  # noqa: E402

TOLERANCE = 6
MATCHING_SHARE = 0.995
LINE = 16             # height of a text line; the error line lies on top of the frame-rate line
TEXT_COLUMNS = 96     # "no error" and "FPS: 1234.5" end before this column
ASSETS = ("tris.md2", "base.tga", "font.tga")

check = harness.Checks()


class Viewer:
    """md2view started in `folder` on `display` through the harness; its window once it is
    visible. The cases below keep their own shape: start, check, and kill() at the end. The
    viewer runs from a copy in `folder`: it takes a default file that is missing from its
    working directory from its own folder, so the build's bin/ would fill every gap a case
    makes."""

    def __init__(self, display, md2view, folder):
        self.display = display
        copy = os.path.join(folder, os.path.basename(md2view))
        shutil.copy(md2view, copy)
        md2view = copy
        self.stack = contextlib.ExitStack()
        self.program = self.stack.enter_context(
            harness.launch(display, harness.native(), [md2view], folder))
        self.process = self.program.process
        try:
            self.window = harness.find_window(display, self.program, "OpenGL")
        except TestFailure:
            self.stack.close()
            raise

    def running(self):
        return harness.running(self.program)

    def wait(self, what):
        """The exit status once the viewer ends after `what`; fails when it does not end."""
        status = harness.wait_exit(self.program, what, timeout=15)
        err = harness.log(self.program)
        # The viewer's reasons go to stderr as well, one "md2view: " line each; nothing else may.
        check(all(line.startswith("md2view: ") for line in err.splitlines()),
              f"the viewer wrote to stderr: {err!r}")
        return status

    def kill(self):
        self.stack.close()


def screenshot(display, window, path):
    return harness.screenshot(display, window, keep_as=path)


def text_lines(shot):
    """The error line and the frame-rate line, read against the default font.tga."""
    return harness.read_lines(shot, CELLS)


def error_line(shot):
    return shot.crop(0, shot.height - 2 * LINE, TEXT_COLUMNS, LINE)


def fps_line(shot):
    return shot.crop(0, shot.height - LINE, TEXT_COLUMNS, LINE)


REFERENCE = pictures.read_picture(pictures.reference_path("scene_640x480.png"))
CELLS = None   # the glyphs of the build's font.tga, read in main()


def shoot_after_measurement(viewer, path):
    """A screenshot taken once the frame-rate line shows something: 21 frames are drawn."""
    def measured():
        shot = screenshot(viewer.display, viewer.window, path)
        if not viewer.running():
            raise TestFailure(f"the viewer ended (status {viewer.process.returncode})")
        return shot if pictures.lit_pixels(fps_line(shot), 64) else None
    return wait_until("the first frame-rate measurement", measured)


def says_no_error(shot):
    return text_lines(shot)[0] == "no error"


def expect_error_line(shot, what):
    line = text_lines(shot)[0]
    check(line == "no error", f"{what}: the lower-left line reads {line!r}, not \"no error\"")


def prepare_folder(folder, asset_folder, names):
    for name in names:
        shutil.copy(os.path.join(asset_folder, name), os.path.join(folder, name))


def escape_ends_it(display, viewer, what):
    """Escape, as the user presses it, ends the viewer with status 0."""
    harness.press_escape(display, viewer.window)
    status = viewer.wait("Escape")
    check(status == 0, f"Escape {what}: exit status {status}")


def case_window(display, md2view, assets, work):
    """The window, its picture after some frames, and Escape."""
    with tempfile.TemporaryDirectory() as folder:
        prepare_folder(folder, assets, ASSETS)
        viewer = Viewer(display, md2view, folder)
        try:
            check(harness.window_title(display, viewer.window) == "OpenGL",
                  "the title is not OpenGL")
            size = harness.window_size(display, viewer.window)
            check(size == (640, 480), f"the client area is {size}, not 640 by 480")
            path = os.path.join(work, "window.png")
            shot = shoot_after_measurement(viewer, path)
            above = shot.crop(0, 0, shot.width, shot.height - 2 * LINE)
            reference = REFERENCE.crop(0, 0, REFERENCE.width, REFERENCE.height - 2 * LINE)
            differing, total, largest = pictures.compare(above, reference, TOLERANCE)
            check(differing <= total * (1 - MATCHING_SHARE),
                  f"the screenshot {path} differs from the reference in {differing} of {total} "
                  f"pixels (largest channel difference {largest})")
            expect_error_line(shot, "default assets")
            reading = text_lines(shot)[1]
            check(re.fullmatch(r"FPS: \d+\.\d", reading),
                  f"the frame-rate line reads {reading!r}")
            escape_ends_it(display, viewer, "in a plain run")
        finally:
            viewer.kill()


def case_close(display, md2view, assets, work):
    """Closing the window, as a window manager asks for it, ends the viewer with status 0."""
    with tempfile.TemporaryDirectory() as folder:
        prepare_folder(folder, assets, ASSETS)
        viewer = Viewer(display, md2view, folder)
        try:
            shoot_after_measurement(viewer, os.path.join(work, "close.png"))
            harness.perform(display, viewer.window, ("close",))
            status = viewer.wait("the close message")
            check(status == 0, f"close: exit status {status}")
        finally:
            viewer.kill()


def model_box(shot):
    return pictures.lit_box(shot.crop(0, 0, shot.width, shot.height - 2 * LINE))


REFERENCE_MODEL_BOX = model_box(REFERENCE)


def model_placement_problem(shot, what, path):
    """None when the projection follows the size (the 90-degree vertical field of view scales
    the model with the height, about the centre of the client area), else what is wrong."""
    box = model_box(shot)
    if box is None:
        return f"{what}: no model ({path})"
    scale = shot.height / REFERENCE.height
    expected = (shot.width / 2 + (REFERENCE_MODEL_BOX[0] - REFERENCE.width / 2) * scale,
                shot.height / 2 + (REFERENCE_MODEL_BOX[1] - REFERENCE.height / 2) * scale,
                shot.width / 2 + (REFERENCE_MODEL_BOX[2] - REFERENCE.width / 2) * scale,
                shot.height / 2 + (REFERENCE_MODEL_BOX[3] - REFERENCE.height / 2) * scale)
    off = max(abs(a - b) for a, b in zip(box, expected))
    if off > 3:
        return f"{what}: the model lies in {box}, not about {expected} ({path})"
    return None


def expect_model_placed(shot, what, path):
    problem = model_placement_problem(shot, what, path)
    check(problem is None, problem or "")


def case_resize(display, md2view, assets, work):
    """After each size change the two lines stand at the lower-left corner of the new size,
    nothing is left where they stood before, and the model is drawn for the new size."""
    with tempfile.TemporaryDirectory() as folder:
        prepare_folder(folder, assets, ASSETS)
        viewer = Viewer(display, md2view, folder)
        try:
            shoot_after_measurement(viewer, os.path.join(work, "resize-640x480.png"))
            previous_height = 480
            for width, height in ((800, 600), (400, 300), (1000, 700)):
                what = f"{width} by {height}"
                harness.perform(display, viewer.window, ("resize", width, height, False))
                path = os.path.join(work, f"resize-{width}x{height}.png")

                old_top = previous_height - 2 * LINE

                def problems(shot):
                    if (shot.width, shot.height) != (width, height):
                        return [f"{what}: the window is {shot.width} by {shot.height}"]
                    found = []
                    if not says_no_error(shot):
                        found.append(f"{what}: no error line at the lower left ({path})")
                    if pictures.lit_pixels(fps_line(shot), 64) == 0:
                        found.append(f"{what}: no frame-rate line at the bottom ({path})")
                    placement = model_placement_problem(shot, what, path)
                    if placement:
                        found.append(placement)
                    if old_top + 2 * LINE <= height - 2 * LINE:
                        old_place = shot.crop(0, old_top, TEXT_COLUMNS, 2 * LINE)
                        if pictures.lit_pixels(old_place) != 0:
                            found.append(f"{what}: text is left where the lines stood before")
                    return found

                # The first frames at the new size may still be on their way (on a loaded
                # machine, several screenshots): the picture must settle into the expected
                # one within the time, and what still differs then is the failure.
                last = []

                def settled():
                    last[:] = problems(screenshot(display, viewer.window, path))
                    return not last
                try:
                    wait_until(f"the overlay at {what}", settled, timeout=10)
                except TestFailure:
                    for problem in last or [f"{what}: no picture"]:
                        check(False, problem)
                previous_height = height
            escape_ends_it(display, viewer, "after resizing")
        finally:
            viewer.kill()


def keeps_drawing(viewer, path, first, seconds=3.0):
    """The viewer is still running and still presenting frames: within `seconds` the frame-rate
    line shows another figure than in `first` (it is measured anew every 21 frames)."""
    first_line = fps_line(first)

    def changed():
        shot = screenshot(viewer.display, viewer.window, path)
        if not viewer.running():
            raise TestFailure(f"the viewer ended (status {viewer.process.returncode})")
        return pictures.compare(fps_line(shot), first_line, 0)[0] > 0
    wait_until("another frame-rate figure", changed, timeout=seconds)


def storm_sizes(count, zero_every, final):
    """`count` client sizes, seeded: sizes from 1 by 1 up to 1200 by 900 with the thin and the
    tiny ones among them, every `zero_every`-th a 0 by 0 (iconified), the last one `final`."""
    chosen = random.Random(200)
    edge = [(1, 1), (1, 900), (1200, 1), (2, 3)]
    sizes = []
    for index in range(count - 1):
        if index % zero_every == zero_every - 1:
            sizes.append((0, 0))
        elif index % 10 == 3:
            sizes.append(edge[(index // 10) % len(edge)])
        else:
            sizes.append((chosen.randint(1, 1200), chosen.randint(1, 900)))
    return sizes + [final]


def case_resizes(display, md2view, assets, work):
    """200 size changes in a row as fast as they can be sent, 0 by 0 (iconify and restore)
    among them; the viewer is still running after each, and at the last size it draws the two
    lines at the lower left and the model in its place. The first iconify must blank the
    picture: an iconified viewer draws for 0 by 0, so that shows the size reached it."""
    final = (720, 540)
    with tempfile.TemporaryDirectory() as folder:
        prepare_folder(folder, assets, ASSETS)
        viewer = Viewer(display, md2view, folder)
        try:
            shoot_after_measurement(viewer, os.path.join(work, "resizes-start.png"))
            zero_seen = False
            for width, height in storm_sizes(200, 25, final):
                if (width, height) == (0, 0):
                    harness.perform(display, viewer.window, ("minimise",))
                    if not zero_seen:
                        path = os.path.join(work, "resizes-iconified.png")
                        wait_until("a blank picture while iconified", lambda: pictures.lit_pixels(
                            screenshot(display, viewer.window, path)) == 0, timeout=10)
                        zero_seen = True
                    harness.perform(display, viewer.window, ("restore",))
                else:
                    harness.perform(display, viewer.window, ("resize", width, height, False))
                if not viewer.running():
                    raise TestFailure(f"the viewer ended (status {viewer.process.returncode}) "
                                      f"at {width} by {height}")
            path = os.path.join(work, "resizes-final.png")

            def settled():
                shot = screenshot(display, viewer.window, path)
                if (shot.width, shot.height) != final:
                    return None
                same = says_no_error(shot)
                return shot if same and pictures.lit_pixels(fps_line(shot), 64) else None
            shot = wait_until("the overlay at the final size", settled, timeout=10)
            expect_model_placed(shot, "after 200 size changes", path)
            escape_ends_it(display, viewer, "after 200 size changes")
        finally:
            viewer.kill()


def case_escape_held(display, md2view, assets, work):
    """Escape held down, so that the window gets key-down after key-down: the viewer ends once,
    with status 0. Held through the X server's repeats, and pressed in a quick train."""
    held = ["keydown", "Escape"] * 8 + ["sleep", "0.5", "keyup", "Escape"]
    train = ["key", "--repeat", "30", "--delay", "1", "Escape"]
    for what, keys in (("Escape held down", held), ("30 Escapes in a row", train)):
        with tempfile.TemporaryDirectory() as folder:
            prepare_folder(folder, assets, ASSETS)
            viewer = Viewer(display, md2view, folder)
            try:
                shoot_after_measurement(viewer, os.path.join(work, "escape.png"))
                harness.focus(display, viewer.window)
                harness.display.run(display, "xdotool", *keys)
                status = viewer.wait(what)
                check(status == 0, f"{what}: exit status {status}")
            finally:
                viewer.kill()


def case_failures(display, md2view, assets, work):
    """Without a display, or on an X server without GLX, the viewer names the failed step on
    stderr and ends with status 1."""
    with tempfile.TemporaryDirectory() as folder:
        prepare_folder(folder, assets, ASSETS)
        no_display = {k: v for k, v in os.environ.items()
                      if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        with harness.x_server(glx=False) as no_glx:
            runs = [("no display", no_display, "md2view: glfwInit failed"),
                    ("no GLX", no_glx.env, "md2view: glfwCreateWindow failed")]
            for what, env, message in runs:
                done = subprocess.run([md2view], cwd=folder, env=env, capture_output=True,
                                      timeout=30)
                err = done.stderr.decode(errors="replace")
                check(done.returncode == 1, f"{what}: exit status {done.returncode}, not 1")
                check(err.startswith(message), f"{what}: stderr {err!r}")


def case_drop(display, md2view, assets, work):
    """Files dropped on the window as a file manager drops them (XDND): the window accepts the
    drop, asks for the list of files and finishes it, the viewer keeps drawing, and Escape then
    ends it with status 0."""
    with tempfile.TemporaryDirectory() as folder:
        prepare_folder(folder, assets, ASSETS)
        viewer = Viewer(display, md2view, folder)
        try:
            first = shoot_after_measurement(viewer, os.path.join(work, "drop-before.png"))
            result = harness.drop_files(display.name, viewer.window,
                                [os.path.join(folder, "tris.md2"), os.path.join(folder, "a b")],
                                at=(320, 240))
            check(result.accepted and result.requested and result.finished,
                  f"the drop was not taken whole: {result}")
            keeps_drawing(viewer, os.path.join(work, "drop-after.png"), first)
            escape_ends_it(display, viewer, "after a drop")
        finally:
            viewer.kill()


CASES = {"window": case_window, "close": case_close, "resize": case_resize,
         "resizes": case_resizes,
         "escape_held": case_escape_held, "failures": case_failures, "drop": case_drop}


def main():
    global CELLS
    case, md2view, assets, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    CELLS = harness.glyph_cells(os.path.join(assets, "font.tga"))
    with harness.x_server() as display:
        try:
            CASES[case](display, md2view, assets, work)
        except TestFailure as failure:
            check(False, str(failure))
    return check.report(f"viewer {case}")


if __name__ == "__main__":
    sys.exit(main())
