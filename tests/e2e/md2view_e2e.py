#!/usr/bin/env python3
"""End-to-end checks of the Windows viewer: md2view.exe under Wine, each run with a Wine prefix
and an X server of its own (so the checks run side by side), driven the way a user would drive
it, its window read from screenshots.

    md2view_e2e.py SCENARIO MD2VIEW_EXE WINE_TEMPLATE
    md2view_e2e.py package MD2VIEW_EXE WINE_TEMPLATE CMAKE BUILD_DIR ZIP OBJDUMP

SCENARIO is one of:
  window     the window titled "OpenGL" has a 640 by 480 client area; Escape ends with 0
  alt-f4     Alt+F4 closes the window; the program ends with 0
  minimise   under a window manager, minimising reaches the projection as a 0 by 0 client area
             (Wine's OpenGL trace shows glViewport for width 0 and height 1) while the viewer
             runs on and frames are still presented (buffer swaps in Wine's log); restored, it draws for 640 by 480 again, shows the textured rocket and
             "no error" above "FPS: " and a rate; Escape ends with 0 (what both viewers do
             with a window manager's close, minimising and the pointer is in input_table.py)
  resize     a new window size reaches the projection (Wine's OpenGL trace shows glViewport for
             the new client size after the context was made current); Escape ends with 0
  no-glx     on an X server without GLX the box "ERROR" owned by the window says
             "ChoosePixelFormat Failed."; once it is closed the program ends with 1
  picture    once 21 frames are drawn the window shows the textured rocket and, at its lower
             left, "no error" above "FPS: " and a rate; Escape ends with 0
  text-after-resize
             after each of two resizes both lines stand at the lower-left corner of the new
             client area and the rocket in its middle
  missing-model, ... (each row of fault_cases.txt)
             run from a folder of their own holding the program, its libraries and the assets,
             one of them missing or corrupt: the first frames and later frames show what the
             row says, the viewer running all the while; Escape ends with 0
  package    the zip that the build's "package" target writes (see package_checks below)
  harness-drop
             (MD2VIEW_EXE is drop_target.exe here) two files dropped on a window that takes
             drops, one with a space in its name, reach it as WM_DROPFILES with their Wine paths

WINE_TEMPLATE is the Wine prefix every run copies (made on first use). The text is read against
the glyphs of the font.tga beside the program. MD2VIEW_E2E_SHOTS, when set, names a folder that
keeps the last screenshot of each step as SCENARIO-STEP.png. Exits 0 when every check passes,
1 with the reasons when one fails, 2 on bad usage.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import harness  # noqa: E402
from harness import TestFailure, wait_until  # noqa: E402

FAULT_CASES = os.path.join(HERE, "fault_cases.txt")
STEP_SECONDS = 30.0
RATE_LINE = re.compile(r"FPS: (\d+\.\d)")
LATER_FRAMES = 100


class Scenario:
    """What every step of one scenario needs: its name, the program, the template prefix."""

    def __init__(self, name, exe, template):
        self.name = name
        self.exe = exe
        self.bin = os.path.dirname(exe)
        self.template = template
        self.shots = os.environ.get("MD2VIEW_E2E_SHOTS")


def run_viewer(scenario, exe=None, **options):
    return harness.viewer_run(exe or scenario.exe, wine_template=scenario.template, **options)


def keep_shot(scenario, shot, step):
    if scenario.shots:
        harness.save_picture(shot, os.path.join(scenario.shots, f"{scenario.name}-{step}.png"))


def shoot(scenario, run, step):
    """A screenshot, also failing when the viewer has ended or its window has gone."""
    if not harness.running(run.program):
        raise TestFailure(f"the viewer ended on its own (status "
                          f"{run.program.process.returncode}) before {step}")
    if not harness.window_exists(run.display, run.window):
        raise TestFailure(f"the window {run.window} went away before {step}")
    return harness.screenshot(run.display, run.window)


def shows_text(lines):
    """The lines read "no error" above "FPS: " and a rate above 0, as they do once 21 frames
    are drawn."""
    match = RATE_LINE.fullmatch(lines[1])
    return lines[0] == "no error" and match is not None and float(match.group(1)) > 0


def wait_for_text(scenario, run, step, font, unlike=None):
    """Waits until, at the lower-left corner of the window's present size, the lines read as
    shows_text says (and, when `unlike` is given, the rate line reads otherwise than that);
    returns the shot and the lines."""
    cells = harness.glyph_cells(font)
    seen = {}

    def readable():
        shot = shoot(scenario, run, step)
        lines = harness.read_lines(shot, cells)
        seen["shot"], seen["lines"] = shot, lines
        return shows_text(lines) and lines[1] != unlike
    try:
        wait_until(f"\"no error\" above \"FPS: \" and a rate at {step}", readable,
                   timeout=STEP_SECONDS, interval=0.1)
    except TestFailure as failure:
        lines = seen.get("lines", ["", ""])
        raise TestFailure(f"{failure}; last read: {lines[0]!r} / {lines[1]!r}")
    finally:
        if "shot" in seen:
            keep_shot(scenario, seen["shot"], step)
    return seen["shot"], seen["lines"]


def check_model(scenario, shot, step, kind):
    faults = harness.model_faults(shot, kind)
    if faults:
        raise TestFailure(f"{step}: the picture is not the {kind} model: {'; '.join(faults)} "
                          f"({harness.model_report(shot)})")
    print(f"{step}: {harness.model_report(shot)}")


def wait_for_model(scenario, run, step, kind):
    """Waits until a screenshot shows the model as `kind`, and checks the last one taken."""
    seen = {}

    def drawn():
        seen["shot"] = shoot(scenario, run, step)
        return not harness.model_faults(seen["shot"], kind)
    try:
        wait_until(f"the {kind} model", drawn, timeout=STEP_SECONDS, interval=0.1)
    except TestFailure:
        # Timed out: the last picture's faults say why. Anything else ends the scenario.
        if "shot" not in seen or not harness.running(run.program):
            raise
    keep_shot(scenario, seen["shot"], step)
    check_model(scenario, seen["shot"], step, kind)
    return seen["shot"]


def press_escape(run):
    harness.press_escape(run.display, run.window)
    harness.expect_status(run.program, 0, "Escape")


def scenario_window(scenario):
    with run_viewer(scenario) as run:
        size = harness.window_size(run.display, run.window)
        if size != (640, 480):
            raise TestFailure(f"client area {size[0]}x{size[1]}, expected 640x480")
        press_escape(run)


def scenario_alt_f4(scenario):
    with run_viewer(scenario) as run:
        harness.perform(run.display, run.window, ("key", "alt+F4"))
        harness.expect_status(run.program, 0, "Alt+F4")


def viewport_line(width, height):
    return rf"glViewport x 0, y 0, width {width}, height {height}$"


def scenario_minimise(scenario):
    font = os.path.join(scenario.bin, "font.tga")
    with run_viewer(scenario, window_manager=True, debug="-all,+opengl,+wgl",
                    keep=r"glViewport|wglSwapBuffers") as run:
        wait_for_text(scenario, run, "before", font)
        harness.perform(run.display, run.window, ("minimise",))
        # A minimised window reports a client area of 0 by 0; a zero height is taken as 1.
        harness.wait_for_log(run.program, viewport_line(0, 1))
        zero_at = len(run.program.lines)

        # It is still drawn and presented, frame after frame.
        def presented_while_minimised():
            if not harness.running(run.program):
                raise TestFailure("the viewer ended while minimised")
            return sum("wglSwapBuffers" in line for line in run.program.lines[zero_at:]) >= 3
        wait_until("3 frames presented while minimised", presented_while_minimised)
        if any(re.search(viewport_line(640, 480), line) for line in run.program.lines[zero_at:]):
            raise TestFailure("the projection went back to 640 by 480 before the restore")
        restore_at = len(run.program.lines)
        harness.perform(run.display, run.window, ("restore",))
        wait_until("the projection for 640 by 480 after the restore",
                   lambda: any(re.search(viewport_line(640, 480), line)
                               for line in run.program.lines[restore_at:]))
        size = harness.window_size(run.display, run.window)
        if size != (640, 480):
            raise TestFailure(f"restored, the client area is {size[0]}x{size[1]}, not 640x480")
        shot, _ = wait_for_text(scenario, run, "restored", font)
        check_model(scenario, shot, "restored", "textured")
        press_escape(run)


def scenario_resize(scenario):
    keep = r"glViewport|wglMakeCurrent|glMatrixMode|glLoadIdentity|glMultMatrixd"
    with run_viewer(scenario, debug="-all,+opengl", keep=keep) as run:
        # The first projection follows the context; only then does a size change have to
        # reach it.
        harness.wait_for_log(run.program,
                             r"wglMakeCurrent hDc [0-9A-Fa-f]+, newContext [0-9A-Fa-f]*[1-9A-Fa-f]")
        harness.wait_for_log(run.program, viewport_line(640, 480))
        harness.perform(run.display, run.window, ("resize", 800, 600))
        harness.wait_for_log(run.program, viewport_line(800, 600))
        # The new viewport comes after the context was made current (else it acted on nothing),
        # and the projection is set again right after it: the perspective, which gluPerspective
        # multiplies in, then the model-view matrix left current with the identity.
        expected = ["glViewport x 0, y 0, width 800, height 600", "glMatrixMode mode 5889",
                    "glLoadIdentity", "glMultMatrixd", "glMatrixMode mode 5888", "glLoadIdentity"]
        seen = {}

        def projected():
            calls, current = [], False
            for line in list(run.program.lines):
                current = current or "wglMakeCurrent" in line
                if current and (calls or re.search(viewport_line(800, 600), line)):
                    call = re.sub(r"^.*trace:opengl:", "", line)
                    calls.append(re.sub(r" m [0-9A-Fa-f]*$", "", call).rstrip())
                    if len(calls) == len(expected):
                        break
            seen["calls"] = calls
            return calls == expected
        try:
            wait_until("the projection for 800 by 600", projected)
        except TestFailure:
            raise TestFailure(f"after the context was current, the calls for 800x600 were: "
                              f"{seen.get('calls') or 'none'}")
        press_escape(run)


def scenario_no_glx(scenario):
    with run_viewer(scenario, glx=False, debug="-all,+msgbox", keep="msgbox") as run:
        box = harness.find_window(run.display, run.program, "ERROR")
        # Each box logs its text once as it opens.
        harness.wait_for_log(run.program, "MSGBOX_OnInit")
        if not any(line.endswith('MSGBOX_OnInit L"ChoosePixelFormat Failed."')
                   for line in run.program.lines):
            raise TestFailure(f"the box says {harness.log(run.program)}")
        # An owned window carries its owner in WM_TRANSIENT_FOR.
        transient = harness.display.run(run.display, "xprop", "-id", box, "WM_TRANSIENT_FOR")
        owner = re.fullmatch(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-fA-F]+)\s*",
                             transient)
        if not owner:
            raise TestFailure(f"the box is owned by no window: {transient}")
        if int(owner.group(1), 16) != int(run.window):
            raise TestFailure(f"the box is owned by {owner.group(1)}, not by the window "
                              f"{run.window}")
        harness.perform(run.display, box, ("key", "Return"))
        harness.expect_status(run.program, 1, "the box was closed")
        boxes = [line for line in run.program.lines if "MSGBOX_OnInit" in line]
        if len(boxes) != 1:
            raise TestFailure(f"{len(boxes)} boxes: {boxes}")


def scenario_picture(scenario):
    with run_viewer(scenario) as run:
        shot, _ = wait_for_text(scenario, run, "picture", os.path.join(scenario.bin, "font.tga"))
        check_model(scenario, shot, "picture", "textured")
        press_escape(run)


def scenario_text_after_resize(scenario):
    """One size larger and one smaller than the first, of another shape."""
    font = os.path.join(scenario.bin, "font.tga")
    with run_viewer(scenario) as run:
        wait_for_text(scenario, run, "640x480", font)
        for width, height in ((800, 600), (500, 420)):
            harness.perform(run.display, run.window, ("resize", width, height))
            step = f"{width}x{height}"

            def sized():
                shot = shoot(scenario, run, step)
                return (shot.width, shot.height) == (width, height)
            wait_until(f"a screenshot of {step}", sized)
            shot, _ = wait_for_text(scenario, run, step, font)
            check_model(scenario, shot, step, "textured")
        press_escape(run)


def fault_rows():
    """{case: (model, skin, font, shown, text)} of fault_cases.txt."""
    rows = {}
    with open(FAULT_CASES) as f:
        for line in f:
            if re.match(r"[a-z]", line):
                name, model, skin, font, shown, text = line.split()
                rows[name] = (model, skin, font, shown, text == "yes")
    return rows


def random_bytes(seed, count):
    return random.Random(seed).randbytes(count)


def patched(data, offset, new):
    return data[:offset] + new + data[offset + len(new):]


def place_asset(source, name, how, folder):
    """Puts the asset `name` into `folder` as the row says: a copy, missing, or spoilt."""
    target = os.path.join(folder, name)
    if how == "missing":
        return
    if how == "png":
        subprocess.run(["convert", source, "png:" + target], check=True, timeout=60)
        return
    with open(source, "rb") as f:
        data = f.read()
    size = len(data)
    made = {
        "copy": lambda: data,
        "truncated": lambda: data[:size // 2],
        "random": lambda: random_bytes(1, size),
        "garbled": lambda: data[:68] + random_bytes(2, size - 68),
        "empty": lambda: b"",
        "megabyte": lambda: random_bytes(3, 1 << 20),
        "huge": lambda: patched(data, 12, bytes.fromhex("60ea60ea")),   # 60000 by 60000
        "badtype": lambda: patched(data, 2, b"\x7f"),
    }
    if how not in made:
        raise TestFailure(f"no way to place {name} as {how}")
    with open(target, "wb") as f:
        f.write(made[how]())


def scenario_fault(scenario, row):
    """The first frames must show what the row expects, and so must later ones (a new frame
    rate measured, 21 frames on; without text, LATER_FRAMES buffer swaps on), the viewer
    running all the while."""
    model, skin, font_how, shown, text = row
    font = os.path.join(scenario.bin, "font.tga")
    with tempfile.TemporaryDirectory(prefix="md2view_fault_") as folder:
        for name in (os.path.basename(scenario.exe), "font.dll", "tga.dll"):
            shutil.copy(os.path.join(scenario.bin, name), folder)
        for name, how in (("tris.md2", model), ("base.tga", skin), ("font.tga", font_how)):
            place_asset(os.path.join(scenario.bin, name), name, how, folder)
        with run_viewer(scenario, exe=os.path.join(folder, os.path.basename(scenario.exe)),
                        debug="-all,+wgl", keep="wglSwapBuffers") as run:
            if text:
                shot, lines = wait_for_text(scenario, run, "first", font)
                check_model(scenario, shot, "first", shown)
                shot, _ = wait_for_text(scenario, run, "later", font, unlike=lines[1])
            else:
                wait_for_model(scenario, run, "first", shown)
                # Nothing on the screen counts frames here: Wine's log of each buffer swap does.
                presented = len(run.program.lines)
                wait_until(f"{LATER_FRAMES} more frames presented",
                           lambda: shoot(scenario, run, "later") and
                           len(run.program.lines) >= presented + LATER_FRAMES, interval=0.1)
                shot = shoot(scenario, run, "later")
                keep_shot(scenario, shot, "later")
                lines = harness.read_lines(shot, harness.glyph_cells(font))
                if lines != ["", ""]:
                    raise TestFailure(f"without a glyph image the lower left reads "
                                      f"{lines[0]!r} / {lines[1]!r}")
            check_model(scenario, shot, "later", shown)
            press_escape(run)


def scenario_harness_drop(scenario):
    with tempfile.TemporaryDirectory(prefix="md2view_drop_") as folder:
        paths = [os.path.join(folder, name) for name in ("tris.md2", "a skin.tga")]
        for path in paths:
            open(path, "wb").close()
        with run_viewer(scenario, title="drop target") as run:
            harness.perform(run.display, run.window, ("drop", paths, (40, 30)))
            expected = ["dropped Z:" + path.replace("/", "\\") for path in paths]
            try:
                wait_until("the dropped paths on stderr",
                           lambda: run.program.lines[:len(expected)] == expected)
            except TestFailure as failure:
                raise TestFailure(f"{failure}: expected {expected}, the window printed "
                                  f"{run.program.lines}")
            press_escape(run)


SCENARIOS = {"window": scenario_window, "alt-f4": scenario_alt_f4,
             "minimise": scenario_minimise,
             "resize": scenario_resize, "no-glx": scenario_no_glx,
             "picture": scenario_picture, "text-after-resize": scenario_text_after_resize,
             "harness-drop": scenario_harness_drop}


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    name, exe, template = argv[1:4]
    scenario = Scenario(name, os.path.abspath(exe), os.path.abspath(template))
    rows = fault_rows()
    checks = harness.Checks()
    try:
        if name == "package" and len(argv) == 8:
            import package_checks
            package_checks.run(scenario, *argv[4:8])
        elif name in SCENARIOS and len(argv) == 4:
            SCENARIOS[name](scenario)
        elif name in rows and len(argv) == 4:
            scenario_fault(scenario, rows[name])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except TestFailure as failure:
        checks(False, str(failure))
    return checks.report(f"md2view.exe {name}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
