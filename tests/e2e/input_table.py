#!/usr/bin/env python3
"""Either viewer driven through one table of inputs: each row is what a user does to the
window (harness rows, see tests/harness/__init__.py) and what must follow. The same rows run
for md2view.exe under Wine (the windows preset) and for the Linux viewer (the linux preset).

    input_table.py ROW VIEWER [WINE_TEMPLATE]
    input_table.py --rows          prints the rows' names, one a line (for CMake)

Before a row's inputs the viewer has drawn its first 21 frames ("no error" above "FPS: " and
a rate at the lower left). What follows them is one of:
  ends   the viewer ends with status 0 and its window is gone
  draws  the viewer runs on: at the window's size the lower left reads "no error" above
         "FPS: " and a rate measured after the inputs, the textured rocket stands in the middle,
         and Escape then ends it with status 0
Exits 0 when the row passes, 1 with the reason when not, 2 on bad usage."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
import harness  # noqa: E402
import md2view_e2e as e2e  # noqa: E402
from harness import TestFailure  # noqa: E402

# name: (under a window manager, the inputs, what follows)
ROWS = {
    "wm-close": (True, [("close",)], "ends"),
    "minimise-restore": (True, [("minimise",), ("restore",)], "draws"),
    "pointer": (False, [("drag", (320, 240), (420, 300), 1), ("drag", (320, 240), (200, 180), 3),
                        ("wheel", 3), ("wheel", -3)], "draws"),
}


def run_row(scenario, window_manager, inputs, then):
    font = os.path.join(scenario.bin, "font.tga")
    with e2e.run_viewer(scenario, window_manager=window_manager) as run:
        _, lines = e2e.wait_for_text(scenario, run, "before", font)
        for row in inputs:
            harness.perform(run.display, run.window, row)
        if then == "ends":
            harness.expect_status(run.program, 0, f"{inputs}")
            if harness.window_exists(run.display, run.window):
                raise TestFailure("the window is still there after the program ended")
            return
        shot, _ = e2e.wait_for_text(scenario, run, "after", font, unlike=lines[1])
        e2e.check_model(scenario, shot, "after", "textured")
        e2e.press_escape(run)


def main(argv):
    if argv[1:] == ["--rows"]:
        print("\n".join(ROWS))
        return 0
    if len(argv) not in (3, 4) or argv[1] not in ROWS:
        print(__doc__, file=sys.stderr)
        return 2
    name, viewer = argv[1], os.path.abspath(argv[2])
    template = os.path.abspath(argv[3]) if len(argv) == 4 else None
    checks = harness.Checks()
    try:
        run_row(e2e.Scenario(f"inputs-{name}", viewer, template), *ROWS[name])
    except TestFailure as failure:
        checks(False, str(failure))
    return checks.report(f"{os.path.basename(viewer)} {name}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
