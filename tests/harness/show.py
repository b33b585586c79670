"""Shows a viewer on a virtual X server of its own for some seconds, saves a screenshot of its
window as a PNG and prints its path, then ends the viewer with Escape (scripts/run without a
display). Exits with the viewer's status, or 1 with the reason when a step fails.

    python3 -m harness.show VIEWER SHOT.png [--seconds N] [--wine-template PREFIX] [ARG...]
"""
import argparse
import os
import subprocess
import sys

from . import TestFailure, press_escape, save_picture, screenshot, viewer_run
from .program import sleep_while_running


def main(argv):
    parser = argparse.ArgumentParser(prog="harness.show")
    parser.add_argument("viewer")
    parser.add_argument("shot")
    parser.add_argument("--seconds", type=float, default=6.0)
    parser.add_argument("--wine-template")
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args(argv)
    try:
        with viewer_run(args.viewer, args.arguments, wine_template=args.wine_template) as run:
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
