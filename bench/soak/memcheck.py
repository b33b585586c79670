#!/usr/bin/env python3
"""The Linux viewer under valgrind's memcheck for a number of frames, on an Xvfb of its own, then
ended with Escape as a user would. Not part of the test run (under memcheck the viewer draws a
few frames a second); run it by hand, through bench/soak/memcheck.sh.

Frames are counted from outside: the frame-rate line at the lower left changes once every 21
presented frames, and the window is photographed every 0.2 s; the viewer is ended once the line
has changed ceil(FRAMES / 21) times, so at least FRAMES frames were drawn (more if a change was
missed). The OpenGL driver's, X's and the window library's own noise is silenced by the
suppressions file beside this script; nothing of ours is suppressed.

Reported from valgrind's XML: invalid reads and writes (all of them, and those whose innermost
frame is our own code), other memory errors, and the bytes definitely, indirectly and possibly
lost or still reachable at exit (all, and those allocated by our code; the model, font and
textures are kept until the process ends, so some of ours is still reachable by design).
Several frame counts may be given (default 100 200): the bytes of the runs are compared, since
anything that leaks or piles up per frame grows with their number.

    memcheck.py [--frames N ...] [--build BUILD] [--out FOLDER]

Exit 0 when no run has an invalid read or write or a definite leak, and neither any kind of
leaked or held bytes nor any suppression's count grows with the frames; 1 otherwise; 2 when a
run could not be made."""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import harness  # noqa: E402
from harness import TestFailure, pictures, wait_until  # noqa: E402

FRAMES_PER_MEASUREMENT = 21
LINE = 16
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "memcheck.supp")
OUR_OBJECTS = ("md2view", "libtga.so", "libfont.so")


def fps_line(shot):
    return shot.crop(0, shot.height - LINE, 96, LINE)


def run_viewer(build, frames, work, display):
    """Runs the viewer under memcheck until `frames` frames are drawn; the XML report's path."""
    xml = os.path.join(work, f"memcheck-{frames}.xml")
    log = os.path.join(work, f"memcheck-{frames}.log")
    with tempfile.TemporaryDirectory() as folder:
        for asset in ("tris.md2", "base.tga", "font.tga"):
            shutil.copy(os.path.join(build, "bin", asset), folder)
        command = ["valgrind", "--tool=memcheck", "--leak-check=full",
                   "--show-leak-kinds=all",
                   "--errors-for-leak-kinds=definite", "--error-exitcode=99",
                   "--num-callers=40", "--keep-debuginfo=yes", f"--suppressions={SUPPRESSIONS}", "--xml=yes",
                   f"--xml-file={xml}", f"--log-file={log}",
                   os.path.join(build, "bin", "md2view")]
        viewer = subprocess.Popen(command, cwd=folder, env=display.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            window = harness.find_window(display, viewer, "OpenGL")
            shot_path = os.path.join(work, f"memcheck-{frames}.png")
            seen = []
            wanted = math.ceil(frames / FRAMES_PER_MEASUREMENT)

            def counted():
                if viewer.poll() is not None:
                    raise TestFailure(f"the viewer ended (status {viewer.returncode})")
                line = fps_line(harness.screenshot(display, window, keep_as=shot_path))
                if pictures.lit_pixels(line, 64) and (not seen or line.rgb != seen[-1]):
                    seen.append(line.rgb)
                return len(seen) >= wanted
            wait_until(f"{frames} frames", counted, timeout=60 + frames, interval=0.2)
            harness.press_escape(display, window)
            status = viewer.wait(timeout=300)
        finally:
            if viewer.poll() is None:
                viewer.kill()
                viewer.wait()
    return xml, status, len(seen) * FRAMES_PER_MEASUREMENT


def is_ours(error):
    """Whether the error happened in our code: the innermost frame outside valgrind's own
    replacements (malloc, memcpy and the like) is in one of our objects or sources."""
    for frame in error.find("stack").iter("frame"):
        obj = frame.findtext("obj") or ""
        if os.path.basename(obj).startswith("vgpreload_"):
            continue
        source = frame.findtext("dir") or ""
        return source.startswith(ROOT) or obj.endswith(OUR_OBJECTS)
    return False


def leak_bytes(error):
    detail = error.find("xwhat")
    return int(detail.findtext("leakedbytes")) if detail is not None else 0


def summarise(xml):
    root = ElementTree.parse(xml).getroot()
    counts = {"invalid_read_write": 0, "invalid_read_write_ours": 0, "other_errors": 0,
              "other_errors_ours": 0}
    leaks = {}
    for error in root.iter("error"):
        kind = error.findtext("kind")
        ours = is_ours(error)
        if kind.startswith("Leak_"):
            name = kind[len("Leak_"):]
            leaks[name] = leaks.get(name, 0) + leak_bytes(error)
            if ours:
                leaks[name + "_ours"] = leaks.get(name + "_ours", 0) + leak_bytes(error)
        elif kind in ("InvalidRead", "InvalidWrite"):
            counts["invalid_read_write"] += 1
            counts["invalid_read_write_ours"] += ours
        else:
            counts["other_errors"] += 1
            counts["other_errors_ours"] += ours
    suppressed = {pair.findtext("name"): int(pair.findtext("count"))
                  for pair in root.iter("pair") if pair.find("name") is not None}
    return {**counts, "leak_bytes": leaks, "suppressed": suppressed}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, nargs="+", default=[100, 200])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "linux"))
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "memcheck"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.makedirs(args.out, exist_ok=True)
    runs = []
    with harness.x_server() as display:
        for frames in args.frames:
            try:
                xml, status, drawn = run_viewer(build, frames, args.out, display)
            except (TestFailure, subprocess.SubprocessError, OSError) as failure:
                print(f"memcheck: {frames} frames: {failure}", file=sys.stderr)
                return 2
            runs.append({"frames_asked": frames, "frames_at_least": drawn,
                         "exit_status": status, **summarise(xml), "xml": xml})
    print(json.dumps(runs, indent=1))
    passed = all(r["exit_status"] == 0 and r["invalid_read_write"] == 0 and
                 r["leak_bytes"].get("DefinitelyLost", 0) == 0 for r in runs)
    for first, later in zip(runs, runs[1:]):
        for kind, amount in later["leak_bytes"].items():
            if amount > first["leak_bytes"].get(kind, 0):
                print(f"memcheck: {kind} grows from {first['leak_bytes'].get(kind, 0)} bytes "
                      f"({first['frames_at_least']} frames) to {amount} "
                      f"({later['frames_at_least']} frames)")
                passed = False
        for name, count in later["suppressed"].items():
            if count > first["suppressed"].get(name, 0):
                print(f"memcheck: suppressed \"{name}\" grows from "
                      f"{first['suppressed'].get(name, 0)} to {count} records")
                passed = False
    print(f"memcheck: {'passed' if passed else 'FAILED'}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
