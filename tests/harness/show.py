"""Shows a viewer on a virtual X server of its own for some seconds, saves a screenshot of its
window as a PNG and prints its path, then ends the viewer with Escape (scripts/run without a
display). Exits with the viewer's status, or 1 with the reason when a step fails.

    python3 -m harness.show VIEWER SHOT.png [--seconds N] [--wine-template PREFIX] [-- ARG...]

With a model among the viewer's arguments the window is titled with the model's file name
(archive:path for a member of an archive).
"""
import argparse
import os
import re
import subprocess
import sys

from . import TestFailure, press_escape, save_picture, screenshot, viewer_run
from .program import sleep_while_running


def model_title(model):
    """The title the viewer gives a model: its file name, or for an archive's member
    (ARCHIVE:PATH, ARCHIVE the text before the first colon after which it ends in .pak, .pk3 or
    .zip, and no file of that whole name) the archive's file name, a colon and the member."""
    if not os.path.isfile(model):
        at = model.find(":")
        while at >= 0:
            if model[:at].lower().endswith((".pak", ".pk3", ".zip")) and at + 1 < len(model):
                return os.path.basename(model[:at]) + model[at:]
            at = model.find(":", at + 1)
    return os.path.basename(model)


def window_title_for(arguments):
    """The viewer's title, as a pattern for find_window: the model's (model_title) when one is
    given, else "OpenGL"."""
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument == "--skin":
            skip = True
        elif not argument.startswith("--"):
            return re.escape(model_title(argument))
    return "OpenGL"


def main(argv):
    parser = argparse.ArgumentParser(prog="harness.show")
    parser.add_argument("viewer")
    parser.add_argument("shot")
    parser.add_argument("--seconds", type=float, default=6.0)
    parser.add_argument("--wine-template")
    viewer_arguments = []
    if "--" in argv:
        viewer_arguments = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    args = parser.parse_args(argv)
    args.arguments = viewer_arguments
    try:
        with viewer_run(args.viewer, args.arguments, wine_template=args.wine_template,
                        title=window_title_for(args.arguments)) as run:
            sleep_while_running(run.program, args.seconds)
            save_picture(screenshot(run.display, run.window), args.shot)
            press_escape(run.display, run.window)
            try:
                status = run.program.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                raise TestFailure("the viewer did not end on Escape")
            print(os.path.abspath(args.shot))
            return status
    except TestFailure as failure:
        print(f"run: {failure}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
