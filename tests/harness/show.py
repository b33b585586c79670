"""Shows a viewer on a virtual X server of its own for some seconds, saves a screenshot of its
window as a PNG and prints its path, then ends the viewer with Escape (scripts/run without a
display). Exits with the viewer's status, or 1 with the reason when a step fails.

    python3 -m harness.show VIEWER SHOT.png [--seconds N] [--wine-template PREFIX] [-- ARG...]

With a model among the viewer's arguments the window is titled with the model's file name.
"""
import argparse
import os
import subprocess
import sys

from . import TestFailure, press_escape, save_picture, screenshot, viewer_run
from .program import sleep_while_running


def window_title_for(arguments):
    """The viewer's title: the model's file name when one is given, else "OpenGL"."""
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument == "--skin":
            skip = True
        elif not argument.startswith("--"):
            return os.path.basename(argument)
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
