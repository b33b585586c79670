"""The viewers' command line, reason line, playback keys, mouse camera, drops and models inside
archives end to end:
cases that drive either viewer (the Linux port natively, md2view.exe under Wine), each run on
an X server of its own through the harness, its window read from screenshots. Each case is a
scenario of scenarios.py and takes its steps.Scenario (`case` here); failed checks gather in
case.checks, and a case that cannot go on raises harness.TestFailure.

The viewer's extra lines stand above its two lines: the status line's lower edge 32 pixels above
the bottom of the window, the reason line's 48.
"""
import contextlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

from steps import harness, STEP_SECONDS, TestFailure, wait_until
from harness import md2
# The package's name `wine` is its submodule's; the runner maker is taken from where it stands.
from harness.program import wine as wine_runner

STARTUP_SECONDS = 120.0
STATUS_BOTTOM = 32
REASON_BOTTOM = 48
TEXT_ROWS = 64          # the four text lines at the bottom, left out of picture comparisons
STATUS = re.compile(r"^(\S+)  (\d+)/(\d+)  (\S+)  ([\d.]+) fps(  paused)?(?:  stopped)?(?: .*)?$")  # then the skin
# Pictures of the same drawing from two runs (or from md2render) match when no more than this
# share of pixels is more than TOLERANCE levels off: rasterisers round edges alike run to run.
TOLERANCE = 6
MATCHING_SHARE = 0.995
# A distinct picture differs from another in more than this many pixels.
DISTINCT = 500


@contextlib.contextmanager
def started(case, arguments=(), cwd=None, title="OpenGL", stdout=subprocess.DEVNULL,
            debug="-all"):
    """The viewer running with the arguments from cwd (its own folder when None); yields
    (display, program, window). The window is not looked for when title is None."""
    scratch = tempfile.mkdtemp(prefix="md2view_viewer_e2e_")
    try:
        runner = (wine_runner(harness.prepared_prefix(case.template,
                                                       os.path.join(scratch, "prefix")),
                               debug)
                  if case.windows else harness.native())
        # Arguments reach Wine as UTF-8 only under a UTF-8 locale.
        env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        with harness.x_server(glx=True, window_manager=False) as display:
            try:
                if case.windows:
                    harness.start_wine(display, runner)
                with harness.launch(display, runner, [case.exe, *arguments],
                                    cwd or case.bin, env=env, stdout=stdout) as program:
                    window = (harness.find_window(display, program, title,
                                                  timeout=STARTUP_SECONDS) if title else None)
                    yield display, program, window
            finally:
                harness.stop_wine(runner)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def shoot(case, display, window, step):
    folder = os.environ.get("MD2VIEW_E2E_SHOTS")
    keep = os.path.join(folder, f"{case.name}-{step}.png") if folder else None
    return harness.screenshot(display, window, keep_as=keep)


def lines(case, shot):
    """(reason line, status line, error line, frame-rate line) of a shot. A framed model may
    reach behind the text rows; the cells it covers past a line's end read as unknown glyphs
    ('?') and are left out."""
    read = harness.read_lines(shot, case.cells, bottoms=(REASON_BOTTOM, STATUS_BOTTOM, 16, 0),
                              cells_read=60)
    return [line.rstrip(" ?") if set(line) <= {" ", "?"} or line.endswith(" ?") else line
            for line in read]


def model_area(shot):
    return harness.crop(shot, 0, 0, shot.width, shot.height - TEXT_ROWS)


def same_picture(a, b):
    differing, total, _ = harness.compare(model_area(a), model_area(b), TOLERANCE)
    return differing <= (1 - MATCHING_SHARE) * total


def distinct_picture(a, b):
    differing, _, _ = harness.compare(model_area(a), model_area(b), TOLERANCE)
    return differing > DISTINCT


def settled(case, display, window, step, want, what):
    """The first shot for which want(shot, lines) holds; fails after STEP_SECONDS with what."""
    seen = {}

    def look():
        shot = shoot(case, display, window, step)
        text = lines(case, shot)
        seen["text"] = text
        return shot if want(shot, text) else None
    try:
        return wait_until(what, look, timeout=STEP_SECONDS, interval=0.2)
    except TestFailure as failure:
        raise TestFailure(f"{failure}; the lines read {seen.get('text')!r}")


def drawing(shot, text):
    """The viewer has drawn at least one measured frame."""
    return text[2] == "no error" and text[3].startswith("FPS: ")


def status_of(text):
    match = STATUS.match(text[1])
    return match.groups() if match else None


def status_is(keyframe=None, rate=None, paused=None):
    """A settled() condition on the status line's keyframe number, rate and pause."""
    def want(shot, text):
        status = status_of(text)
        return (status is not None
                and (keyframe is None or status[1] == str(keyframe))
                and (rate is None or status[4] == str(rate))
                and (paused is None or (status[5] is not None) == paused))
    return want


def end_with_escape(display, window, program):
    harness.press_escape(display, window)
    harness.expect_status(program, 0)


# Folders the cases build: a model under a folder with spaces and non-ASCII characters, its
# skin a PCX that the file names.

SPACED_FOLDER = os.path.join("models", "r\u00f6ck\u00e9t folder")
SPACED_MODEL = "my r\u00f6cket.md2"


def to_image(case, path, *options):
    """The sample's skin written to path in the format its name says. ImageMagick keeps a TGA's
    rows in file order and only notes that they go bottom up; -auto-orient turns them upright,
    as every image format but TGA stores them."""
    subprocess.run(["convert", os.path.join(case.bin, "base.tga"), "-auto-orient", *options,
                    path], check=True, timeout=60)


def build_spaced_model(case, root):
    folder = os.path.join(root, SPACED_FOLDER)
    os.makedirs(os.path.join(folder, "skins"))
    with open(os.path.join(case.bin, "tris.md2"), "rb") as f:
        data = f.read()
    with open(os.path.join(folder, SPACED_MODEL), "wb") as f:
        f.write(md2.with_skin_name(data, "skins\\rocket.pcx"))
    to_image(case, os.path.join(folder, "skins", "rocket.pcx"), "-type", "palette")
    return os.path.join(SPACED_FOLDER, SPACED_MODEL)


# The cases.

def case_default_elsewhere(case):
    """Without arguments from an empty folder: the sample and its two lines from the program's
    folder, no status line and no reason line."""
    with tempfile.TemporaryDirectory() as empty:
        with started(case, cwd=empty) as (display, program, window):
            shot = settled(case, display, window, "start", drawing, "the two lines")
            text = lines(case, shot)
            case.checks(text[0] == "" and text[1] == "", f"extra lines {text[:2]!r}")
            case.checks(not harness.model_faults(shot, "textured"),
                        f"not the textured sample: {harness.model_faults(shot, 'textured')}")
            end_with_escape(display, window, program)


def case_model_path(case):
    """A model given by a path with spaces and non-ASCII characters, from another folder, its
    PCX skin named in the file: the title names the file, the textured model, the status line
    playing, no reason line."""
    with tempfile.TemporaryDirectory() as root:
        model = build_spaced_model(case, root)
        with started(case, [model], cwd=root, title=re.escape(SPACED_MODEL)) as (
                display, program, window):
            shot = settled(case, display, window, "start",
                           lambda s, t: drawing(s, t) and status_of(t), "the status line")
            status = status_of(lines(case, shot))
            case.checks(status[4] == "10" and status[5] is None, f"status {status}")
            case.checks(lines(case, shot)[0] == "", f"reason line {lines(case, shot)[0]!r}")
            faults = harness.model_faults(shot, "textured")
            case.checks(not faults, f"not textured: {faults}")
            end_with_escape(display, window, program)


def case_skin_option(case):
    """--skin with a PNG for a model whose folder holds no skin: textured; a --skin that cannot
    be used is named on the reason line and the model is drawn untextured."""
    with tempfile.TemporaryDirectory() as root:
        # The stored name is one found nowhere, in this folder or above it.
        with open(os.path.join(case.bin, "tris.md2"), "rb") as f:
            data = f.read()
        with open(os.path.join(root, "alone.md2"), "wb") as f:
            f.write(md2.with_skin_name(data, "md2view-e2e-no-such-skin.tga"))
        to_image(case, os.path.join(root, "painted.png"))
        with started(case, ["alone.md2", "--skin", "painted.png"], cwd=root,
                     title="alone.md2") as (display, program, window):
            shot = settled(case, display, window, "png", drawing, "the two lines")
            faults = harness.model_faults(shot, "textured")
            case.checks(not faults, f"--skin painted.png: {faults}")
            end_with_escape(display, window, program)
        with started(case, ["alone.md2", "--skin", "absent.png"], cwd=root,
                     title="alone.md2") as (display, program, window):
            shot = settled(case, display, window, "absent",
                           lambda s, t: drawing(s, t) and t[0].startswith("absent.png: "),
                           "the reason line naming absent.png")
            faults = harness.model_faults(shot, "untextured")
            case.checks(not faults, f"--skin absent.png: {faults}")
            end_with_escape(display, window, program)


def case_refused_model(case):
    """A model that cannot be used: the reason line names it in the reader's words, nothing is
    drawn, the viewer keeps running; Escape ends it with 0."""
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "broken.md2"), "wb") as f:
            # A file that ends inside its header, after the magic number and the version.
            f.write(md2.header()[:28])
        with started(case, ["broken.md2"], cwd=root, title="broken.md2") as (
                display, program, window):
            shot = settled(case, display, window, "refused",
                           lambda s, t: drawing(s, t) and t[0].startswith("broken.md2: "),
                           "the reason line naming broken.md2")
            text = lines(case, shot)
            case.checks(len(text[0]) > len("broken.md2: ") + 3, f"no reason in {text[0]!r}")
            case.checks(text[1] == "no model", f"status {text[1]!r}")
            faults = harness.model_faults(shot, "absent")
            case.checks(not faults, f"something drawn: {faults}")
            time.sleep(1)
            case.checks(harness.running(program), "the viewer ended")
            end_with_escape(display, window, program)
        if not case.windows:
            refused_name_on_stderr(case, root)


def refused_name_on_stderr(case, root):
    """The Linux viewer writes each reason to stderr as well: a file name holding an escape
    sequence reaches the terminal escaped, never as the raw bytes."""
    name = "red\x1b[31m.md2"
    shutil.copy(os.path.join(root, "broken.md2"), os.path.join(root, name))
    with started(case, [name], cwd=root, title=None) as (display, program, window):
        line = harness.wait_for_log(program, r"^md2view: red")
        case.checks("\x1b" not in line, f"a raw escape byte on stderr: {line!r}")
        case.checks(line.startswith("md2view: red\\x1b[31m.md2: "),
                    f"the name is not escaped on stderr: {line!r}")


def case_usage(case):
    """--help and --version end with 0, bad usage with 2; on Linux the text goes to stdout or
    stderr, on Windows into a box titled md2view that the user closes."""
    rows = [(["--help"], 0, "usage: md2view [MODEL] [--skin IMAGE]"),
            (["--version"], 0, "md2view "),
            (["--frame", "3"], 2, "md2view: unknown option '--frame'"),
            (["tris.md2", "--skin"], 2, "md2view: missing value after '--skin'")]
    for arguments, status, text in rows:
        if not case.windows:
            done = subprocess.run([case.exe, *arguments], capture_output=True, timeout=30,
                                  cwd=case.bin)
            out = (done.stdout if status == 0 else done.stderr).decode()
            case.checks(done.returncode == status, f"{arguments}: status {done.returncode}")
            case.checks(out.startswith(text), f"{arguments}: printed {out!r}")
            if status == 2:
                case.checks("usage: md2view" in out, f"{arguments}: no usage in {out!r}")
            continue
        # Wine's message-box channel logs the text of every box it shows.
        with started(case, arguments, title="md2view", debug="-all,+msgbox") as (
                display, program, window):
            wait_until(f"{arguments}: the box's text in the log",
                       lambda: text in harness.log(program), timeout=STEP_SECONDS)
            harness.perform(display, window, ("key", "Return"))
            harness.expect_status(program, status)


def step_keys(display, window, *keys):
    for key in keys:
        harness.perform(display, window, ("key", key))


def case_keys(case):
    """Without arguments, then keys: Right pauses on frame 1 (md2render's frame 1),
    Left returns to the start picture, W draws the edges and W again the picture, + and -
    change the rate, Down chooses another animation from its first frame, Space plays."""
    with tempfile.TemporaryDirectory() as root:
        with started(case) as (display, program, window):
            start = settled(case, display, window, "start", drawing, "the two lines")
            case.checks(lines(case, start)[1] == "", "a status line before any key")
            step_keys(display, window, "Right")
            right = settled(case, display, window, "right", status_is(2, paused=True),
                            "the status line on keyframe 2, paused")
            case.checks(distinct_picture(right, start), "Right did not change the picture")
            # md2render's frame 1: drawn now where it is built, else its reference picture
            # (which md2render's own test keeps equal to what it draws).
            reference = harness.reference_path("md2render_frame1.png")
            if case.md2render:
                reference = os.path.join(root, "frame1.png")
                subprocess.run([case.md2render, os.path.join(case.bin, "tris.md2"), "--skin",
                                os.path.join(case.bin, "base.tga"), "--frame", "1",
                                "--camera", "fixed", "-o", reference], check=True, timeout=60)
            case.checks(same_picture(right, harness.read_picture(reference)),
                        "after Right the picture is not md2render's frame 1")
            step_keys(display, window, "Left")
            left = settled(case, display, window, "left", status_is(1), "keyframe 1 after Left")
            case.checks(same_picture(left, start), "Left did not return to the start picture")
            step_keys(display, window, "w")
            wire = settled(case, display, window, "wireframe",
                           lambda s, t: drawing(s, t) and distinct_picture(s, start),
                           "a wireframe picture")
            case.checks(harness.lit_pixels(model_area(wire), 24) !=
                        harness.lit_pixels(model_area(start), 24), "W drew the same")
            step_keys(display, window, "w")
            settled(case, display, window, "filled", lambda s, t: same_picture(s, start),
                    "the filled picture after W again")
            step_keys(display, window, "plus")
            settled(case, display, window, "faster", status_is(rate=20), "20 fps after +")
            step_keys(display, window, "minus", "minus")
            settled(case, display, window, "slower", status_is(rate=5), "5 fps after - -")
            step_keys(display, window, "Right", "Down")
            settled(case, display, window, "down", status_is(1), "keyframe 1 after Down")
            step_keys(display, window, "space")
            settled(case, display, window, "playing", status_is(paused=False),
                    "playing after Space")
            end_with_escape(display, window, program)


def centre(box):
    return ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)


def case_mouse(case):
    """Without arguments, then the mouse: a left drag turns the model, R returns to the start
    picture; the wheel away from the user makes it larger; a right drag moves it with the
    pointer; F puts the middle of the model's bounds near the window's middle."""
    with started(case) as (display, program, window):
        start = settled(case, display, window, "start", drawing, "the two lines")
        start_box = harness.lit_box(model_area(start), 24)
        harness.perform(display, window, ("drag", (320, 200), (420, 200), 1))
        settled(case, display, window, "turned", lambda s, t: distinct_picture(s, start),
                "a turned model after a left drag")
        step_keys(display, window, "r")
        settled(case, display, window, "reset", lambda s, t: same_picture(s, start),
                "the start picture after R")
        harness.perform(display, window, ("wheel", 2))
        nearer = settled(case, display, window, "nearer",
                         lambda s, t: distinct_picture(s, start), "a change after the wheel")
        box = harness.lit_box(model_area(nearer), 24)
        case.checks(box[3] - box[1] > start_box[3] - start_box[1],
                    f"the wheel away did not enlarge the model: {start_box} to {box}")
        step_keys(display, window, "r")
        settled(case, display, window, "reset2", lambda s, t: same_picture(s, start),
                "the start picture after R")
        harness.perform(display, window, ("drag", (300, 200), (360, 200), 3))
        moved = settled(case, display, window, "moved",
                        lambda s, t: distinct_picture(s, start), "a change after a right drag")
        box = harness.lit_box(model_area(moved), 24)
        shift = centre(box)[0] - centre(start_box)[0]
        case.checks(40 < shift < 80, f"a right drag of 60 pixels moved the model by {shift}")
        step_keys(display, window, "f")
        framed = settled(case, display, window, "framed",
                         lambda s, t: distinct_picture(s, moved), "a change after F")
        box = harness.lit_box(harness.crop(framed, 0, 0, framed.width, framed.height), 24)
        # The text rows hold nothing of the framed model's middle; its box is taken whole.
        middle = centre(harness.lit_box(model_area(framed), 24))
        case.checks(abs(middle[0] - framed.width / 2) < 0.1 * framed.width,
                    f"after F the model's middle stands at {middle[0]} across")
        case.checks(box[3] - box[1] > 0.5 * framed.height,
                    f"after F the model fills {box[3] - box[1]} rows of {framed.height}")
        end_with_escape(display, window, program)


def drop(case, display, window, paths):
    """Drops the files on the window as a file manager does, through an XDND drag: GLFW hands
    it to the drop callback, Wine to the window as WM_DROPFILES. The point is 40 pixels in from
    the window's upper-left corner; fails unless the window accepts the drop and finishes it."""
    result = harness.drop_files(display.name, window, [os.path.abspath(p) for p in paths],
                                at=(40, 40), answer_seconds=20.0)
    if not result.accepted:
        raise TestFailure("the window refused the drop")


def case_drops(case):
    """Dropped files: a refused model leaves the sample and names itself on the reason line; a
    dropped model replaces the sample and clears the line; a dropped image replaces the skin."""
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "broken.md2"), "wb") as f:
            f.write(b"not a model")
        model = os.path.join(root, build_spaced_model(case, root))
        with started(case) as (display, program, window):
            start = settled(case, display, window, "start", drawing, "the two lines")
            drop(case, display, window, [os.path.join(root, "broken.md2")])
            refused = settled(case, display, window, "refused",
                              lambda s, t: t[0].startswith("broken.md2: "),
                              "the reason line naming broken.md2")
            case.checks(same_picture(refused, start), "the sample did not stay")
            drop(case, display, window, [model])
            settled(case, display, window, "dropped",
                    lambda s, t: t[0] == "" and status_is(paused=False)(s, t),
                    "the reason line cleared and the dropped model playing")
            step_keys(display, window, "space", "Home")
            first = settled(case, display, window, "first", status_is(1, paused=True),
                            "keyframe 1 after Home")
            case.checks(not harness.model_faults(first, "textured"), "the dropped model")
            grey = os.path.join(root, "grey.png")
            subprocess.run(["convert", "-size", "256x512", "xc:gray50", grey], check=True,
                           timeout=60)
            drop(case, display, window, [grey])
            regrey = settled(case, display, window, "grey",
                             lambda s, t: distinct_picture(s, first), "a new skin")
            case.checks(harness.coloured_pixels(model_area(regrey), 8) < 50,
                        "the grey skin left coloured pixels")
            end_with_escape(display, window, program)


# Cases of the first minutes with a real game's models: framing, skins, help, titles, idling.

def standing_model(case, path):
    """The sample made to stand on its origin, as real models do: every frame's z translation
    0, so its lowest vertices are at z 0 and the rest above (the fixed view then cuts it)."""
    with open(os.path.join(case.bin, "tris.md2"), "rb") as f:
        data = bytearray(f.read())
    frame_size = int.from_bytes(data[16:20], "little")
    frames = int.from_bytes(data[40:44], "little")
    first = int.from_bytes(data[56:60], "little")
    for f in range(frames):
        at = first + f * frame_size + 20  # after scale[3] and translate x, y
        data[at:at + 4] = b"\0\0\0\0"
    with open(path, "wb") as f:
        f.write(bytes(data))


def edge_lit(shot):
    """Lit pixels on the window's top row and its left and right columns above the text rows."""
    top = harness.crop(shot, 0, 0, shot.width, 1)
    left = harness.crop(shot, 0, 0, 1, shot.height - TEXT_ROWS)
    right = harness.crop(shot, shot.width - 1, 0, 1, shot.height - TEXT_ROWS)
    return sum(harness.lit_pixels(p, 8) for p in (top, left, right))


def rendered(case, root, model, *options):
    """md2render's picture of the model (in root, so its skin search sees what the viewer's
    sees), with the options."""
    out = os.path.join(root, "rendered.png")
    subprocess.run([case.md2render, model, *options, "-o", out], cwd=root, check=True,
                   timeout=60)
    return harness.read_picture(out)


def case_framed(case):
    """A model standing on its origin, opened by path, is wholly in the window and fills most of
    its height; paused on its first frame it is md2render's picture of that frame (both fit the
    animation by the same rule); R returns to the fixed view, which shows it otherwise and is
    md2render's --camera fixed picture."""
    with tempfile.TemporaryDirectory() as root:
        standing_model(case, os.path.join(root, "standing.md2"))
        shutil.copy(os.path.join(case.bin, "base.tga"), root)
        with started(case, ["standing.md2"], cwd=root, title="standing.md2") as (
                display, program, window):
            shot = settled(case, display, window, "start", drawing, "the two lines")
            box = harness.lit_box(harness.crop(shot, 0, 0, shot.width, shot.height - TEXT_ROWS), 8)
            case.checks(box is not None, "nothing drawn")
            case.checks(edge_lit(shot) == 0, f"the model touches the window's edge: {box}")
            if box:
                case.checks(box[1] > 0 and box[3] - box[1] > 0.6 * (shot.height - TEXT_ROWS),
                            f"the framed model takes {box} of the window")
            step_keys(display, window, "space", "Home")
            first = settled(case, display, window, "first", status_is(1, paused=True),
                            "paused on keyframe 1 after Space and Home")
            if case.md2render:
                case.checks(same_picture(first, rendered(case, root, "standing.md2",
                                                         "--frame", "0")),
                            "the framed first frame is not md2render's picture of frame 0")
            step_keys(display, window, "r")
            fixed = settled(case, display, window, "fixed",
                            lambda s, t: distinct_picture(s, first), "the fixed view after R")
            if case.md2render:
                case.checks(same_picture(fixed, rendered(case, root, "standing.md2", "--frame",
                                                         "0", "--camera", "fixed")),
                            "after R the picture is not md2render's --camera fixed frame 0")
            end_with_escape(display, window, program)


def case_skins_help(case):
    """S puts the next image of the model's folder on it; H shows the table of keys over the
    top of the window and H again takes it away."""
    with tempfile.TemporaryDirectory() as root:
        model = build_spaced_model(case, root)
        subprocess.run(["convert", "-size", "256x512", "xc:gray50",
                        os.path.join(root, SPACED_FOLDER, "zz grey.png")], check=True, timeout=60)
        with started(case, [model], cwd=root, title=re.escape(SPACED_MODEL)) as (
                display, program, window):
            start = settled(case, display, window, "start", drawing, "the two lines")
            step_keys(display, window, "space")
            paused = settled(case, display, window, "paused", status_is(paused=True), "paused")
            step_keys(display, window, "s")
            grey = settled(case, display, window, "grey", lambda s, t: distinct_picture(s, paused),
                           "another skin after S")
            case.checks(harness.coloured_pixels(model_area(grey), 8) < 50,
                        "the grey skin left coloured pixels")

            def top_rows(shot):
                return harness.lit_pixels(harness.crop(shot, 0, 0, shot.width, 16), 64)
            case.checks(top_rows(start) == 0, "the top rows are dark before H")
            step_keys(display, window, "h")
            settled(case, display, window, "help", lambda s, t: top_rows(s) > 100,
                    "the table of keys after H")
            step_keys(display, window, "h")
            settled(case, display, window, "no help", lambda s, t: top_rows(s) == 0,
                    "no table after H again")
            end_with_escape(display, window, program)


def case_retitle(case):
    """A dropped model gives the window its name."""
    with tempfile.TemporaryDirectory() as root:
        for name in ("first.md2", "second.md2"):
            shutil.copy(os.path.join(case.bin, "tris.md2"), os.path.join(root, name))
        with started(case, ["first.md2"], cwd=root, title="first.md2") as (
                display, program, window):
            settled(case, display, window, "start", drawing, "the two lines")
            drop(case, display, window, [os.path.join(root, "second.md2")])
            wait_until("the title second.md2",
                       lambda: harness.window_title(display, window) == "second.md2",
                       timeout=STEP_SECONDS, interval=0.2)
            end_with_escape(display, window, program)


def case_held_key(case):
    """W held down (the X server repeats it after a moment) turns the wireframe on once: every
    shot taken while it is held past the repeat delay, and one after it is let go, shows the
    wireframe."""
    with tempfile.TemporaryDirectory() as root:
        shutil.copy(os.path.join(case.bin, "tris.md2"), root)
        with started(case, ["tris.md2"], cwd=root, title="tris.md2") as (
                display, program, window):
            settled(case, display, window, "start", drawing, "the two lines")
            step_keys(display, window, "space")
            paused = settled(case, display, window, "paused", status_is(paused=True), "paused")
            harness.perform(display, window, ("key_down", "w"))
            time.sleep(0.9)
            held = [shoot(case, display, window, f"held{i}") for i in range(5)]
            harness.perform(display, window, ("key_up", "w"))
            time.sleep(0.3)
            held.append(shoot(case, display, window, "released"))
            case.checks(all(distinct_picture(shot, paused) for shot in held),
                        "the wireframe went off while W was held: a repeat toggled it again")
            end_with_escape(display, window, program)


def cpu_seconds(pid):
    """User and system time of a process, from /proc (Linux)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def case_idle(case):
    """A paused viewer waits for events: over 3 seconds it uses far less CPU time than a loop
    that never waits would (3 seconds); BENCHMARKS.md has the measured figure."""
    with tempfile.TemporaryDirectory() as root:
        shutil.copy(os.path.join(case.bin, "tris.md2"), root)
        with started(case, ["tris.md2"], cwd=root, title="tris.md2") as (
                display, program, window):
            settled(case, display, window, "start", drawing, "the two lines")
            step_keys(display, window, "space")
            settled(case, display, window, "paused", status_is(paused=True), "paused")
            time.sleep(0.5)
            before = cpu_seconds(program.process.pid)
            time.sleep(3.0)
            used = cpu_seconds(program.process.pid) - before
            print(f"paused for 3 s: {used:.3f} s of CPU ({100 * used / 3:.1f} % of a core)")
            case.checks(used < 0.3, f"paused for 3 s the viewer used {used:.2f} s of CPU")
            end_with_escape(display, window, program)


# Cases of the game's data: models inside a .pak or a .pk3.

def pak(members):
    """A pak: "PACK", the directory's offset and length, the members' bytes, then the directory
    of 64-byte entries (a 56-byte name, the offset and the length)."""
    data = b""
    directory = b""
    for name, content in members:
        directory += (name.encode().ljust(56, b"\0") +
                      struct.pack("<2i", 12 + len(data), len(content)))
        data += content
    return b"PACK" + struct.pack("<2i", 12 + len(data), len(directory)) + data + directory


def archive_members(case):
    """Two models of the sample, each storing its own skin's name, and the skins (the sample's
    skin as a TGA and as a PCX), in a directory order that is not the path order."""
    with open(os.path.join(case.bin, "tris.md2"), "rb") as f:
        sample = f.read()
    with open(os.path.join(case.bin, "base.tga"), "rb") as f:
        tga = f.read()
    return [("models/b/tris.md2", md2.with_skin_name(sample, "models/b/skin.tga")),
            ("models/b/skin.tga", tga),
            ("models/a/tris.md2", md2.with_skin_name(sample, "models/a/skin.tga")),
            ("models/a/skin.tga", tga)]


def write_pk3(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in members:
            archive.writestr(name, content)


def wait_for_title(display, window, title):
    wait_until(f"the title {title}", lambda: harness.window_title(display, window) == title,
               timeout=STEP_SECONDS, interval=0.2)


def textured_member(case, display, window, step):
    """The member drawn textured, playing, no reason line. The skin can only be the archive's:
    the folder holds nothing else (the status line's end is not read: the framed model reaches
    behind it)."""
    shot = settled(case, display, window, step,
                   lambda s, t: drawing(s, t) and status_of(t) and t[0] == "",
                   "the status line and no reason line")
    faults = harness.model_faults(shot, "textured")
    case.checks(not faults, f"{step}: not textured: {faults}")
    return shot


def case_archive_member(case):
    """A model named pak:path on the command line: titled so, drawn textured with the skin
    the member names from the same pak; ] opens the next model of the pak in path order."""
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "x.pak"), "wb") as f:
            f.write(pak(archive_members(case)))
        with started(case, ["x.pak:models/a/tris.md2"], cwd=root,
                     title=re.escape("x.pak:models/a/tris.md2")) as (display, program, window):
            textured_member(case, display, window, "a")
            step_keys(display, window, "bracketright")
            wait_for_title(display, window, "x.pak:models/b/tris.md2")
            textured_member(case, display, window, "b")
            step_keys(display, window, "bracketright")
            wait_for_title(display, window, "x.pak:models/a/tris.md2")
            end_with_escape(display, window, program)


def case_archive_drop(case):
    """A .pk3 dropped on the running viewer: on Linux its first model in path order opens,
    titled pk3:path and textured, and ] goes on to the next; the Windows build reads no zip
    archives, so there the drop is refused with that reason and the sample stays."""
    with tempfile.TemporaryDirectory() as root:
        archive = os.path.join(root, "x.pk3")
        write_pk3(archive, archive_members(case))
        with started(case) as (display, program, window):
            start = settled(case, display, window, "start", drawing, "the two lines")
            drop(case, display, window, [archive])
            if case.windows:
                refused = settled(case, display, window, "refused",
                                  lambda s, t: t[0].startswith("x.pk3: "),
                                  "the reason line naming x.pk3")
                reason = lines(case, refused)[0]
                case.checks("zip archives are not supported" in reason, f"reason {reason!r}")
                case.checks(same_picture(refused, start), "the sample did not stay")
                case.checks(harness.window_title(display, window) == "OpenGL",
                            "the title changed")
                time.sleep(1)
                case.checks(harness.running(program), "the viewer ended")
            else:
                wait_for_title(display, window, "x.pk3:models/a/tris.md2")
                textured_member(case, display, window, "a")
                step_keys(display, window, "bracketright")
                wait_for_title(display, window, "x.pk3:models/b/tris.md2")
                textured_member(case, display, window, "b")
            end_with_escape(display, window, program)


def generated_player(root):
    """md2render's generated player (tests/tools/md2render/player.py: body red, weapon green)
    written below root; its tris.md2's path."""
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "tools", "md2render"))
    import player
    return player.write_player(os.path.join(root, "game"))


def green_pixels(picture):
    """Pixels of the weapon's green skin: green well above red (the body is red)."""
    p = picture.rgb
    return sum(1 for i in range(0, len(p), 3) if p[i + 1] > 40 and p[i + 1] > 2 * p[i])


def case_player_weapon(case):
    """A player's body tris.md2 opens with the weapon.md2 beside it, drawn in its own green
    skin; V steps to the folder's next weapon, here none (the folder has no w_*.md2), and the
    weapon is gone; V again brings it back."""
    with tempfile.TemporaryDirectory() as root:
        body = generated_player(root)
        with started(case, [body], cwd=root, title="tris.md2") as (display, program, window):
            shot = settled(case, display, window, "start",
                           lambda s, t: drawing(s, t) and green_pixels(model_area(s)) > 300,
                           "the weapon's green pixels beside the body")
            case.checks(harness.coloured_pixels(model_area(shot), 8) > green_pixels(shot),
                        "only the weapon is drawn")
            step_keys(display, window, "v")
            none = settled(case, display, window, "none",
                           lambda s, t: green_pixels(model_area(s)) == 0, "no weapon after V")
            text = lines(case, none)
            case.checks(text[1].endswith("weapon none"), f"the status line reads {text[1]!r}")
            step_keys(display, window, "v")
            settled(case, display, window, "again",
                    lambda s, t: green_pixels(model_area(s)) > 300, "the weapon after V again")
            end_with_escape(display, window, program)


CASES = {
    "default-elsewhere": case_default_elsewhere,
    "model-path": case_model_path,
    "skin-option": case_skin_option,
    "refused-model": case_refused_model,
    "usage": case_usage,
    "keys": case_keys,
    "mouse": case_mouse,
    "drops": case_drops,
    "framed": case_framed,
    "skins-help": case_skins_help,
    "retitle": case_retitle,
    "idle": case_idle,
    "held-key": case_held_key,
    "archive-member": case_archive_member,
    "archive-drop": case_archive_drop,
    "player-weapon": case_player_weapon,
}

# Cases only the Linux port runs: the CPU time of a paused viewer is read from /proc, and under
# Wine that is the time of Wine's own process.
LINUX_ONLY = {"idle"}
