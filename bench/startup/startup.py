#!/usr/bin/env python3
"""Start-up of the Linux viewer: the time from process start to the first presented frame.

The viewer runs on an Xvfb of this script's own, started by the harness in tests/harness
(640x480 window, Mesa's software OpenGL), with the preload shim first_swap.so, which writes
the clock when the first glXSwapBuffers has returned and the X server has answered, and then
ends the process. The clock is
CLOCK_MONOTONIC on both sides: this script reads it just before it starts the viewer (fork and
exec included in the figure). The product is not changed or told anything; the shim is the
only thing added, and it acts after the frame.

Five cases, each in a folder of its own with font.tga and base.tga. Started without arguments
(the specified program, which prepares every frame before the first): no tris.md2 (the fixed
cost: window, context, font, textures), the sample tris.md2, and a generated tris.md2 of the
largest size in use (1000 frames, 1480 vertices, 2674 triangles). Started with a model named
(the viewer, which prepares the first animation before the first picture and the other frames
when first shown): the sample, and the generated figure of 1007 frames standing on its origin
(bench/gltf/figure_model.h). The runs of the cases are interleaved, after one unmeasured
warm-up run each.

    startup.py --bin BUILD/bin --bench-bin BUILD/bench/bin [--runs N] [--out FILE.json]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import harness  # noqa: E402

LARGEST = (1000, 1480, 2674)


# name: the viewer's arguments
CASES = {"no-model": [], "sample": [], "in-use-largest": [], "viewer-sample": ["tris.md2"],
         "viewer-figure-1007": ["figure.md2"]}


def make_case_folders(top, bin_dir, bench_bin):
    cases = {}
    for name, arguments in CASES.items():
        folder = os.path.join(top, name)
        os.mkdir(folder)
        for asset in ("font.tga", "base.tga"):
            shutil.copy(os.path.join(bin_dir, asset), folder)
        cases[name] = (folder, arguments)
    for name in ("sample", "viewer-sample"):
        shutil.copy(os.path.join(bin_dir, "tris.md2"), cases[name][0])
    subprocess.run([os.path.join(bench_bin, "write_generated_model"),
                    os.path.join(cases["in-use-largest"][0], "tris.md2")] +
                   [str(n) for n in LARGEST], check=True)
    subprocess.run([os.path.join(bench_bin, "write_figure_model"),
                    os.path.join(cases["viewer-figure-1007"][0], "figure.md2")], check=True)
    return cases


def one_run(viewer, shim, display, case, stamp):
    folder, arguments = case
    env = dict(os.environ, DISPLAY=display, LD_PRELOAD=shim, MD2VIEW_FIRST_SWAP_FILE=stamp)
    if os.path.exists(stamp):
        os.remove(stamp)
    started = time.monotonic_ns()
    process = subprocess.Popen([viewer] + arguments, cwd=folder, env=env,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    try:
        _, errors = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        sys.exit("startup.py: the viewer showed no frame within 60 s")
    if process.returncode != 0 or not os.path.exists(stamp):
        sys.exit("startup.py: the viewer ended with %d: %s" % (process.returncode,
                                                               errors.decode(errors="replace")))
    with open(stamp) as f:
        presented = int(f.read())
    return (presented - started) / 1e6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the build's bin folder (md2view, assets)")
    parser.add_argument("--bench-bin", required=True, help="the build's bench/bin folder")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--out")
    args = parser.parse_args()

    viewer = os.path.join(os.path.abspath(args.bin), "md2view")
    shim = os.path.join(os.path.abspath(args.bench_bin), "first_swap.so")
    with harness.x_server(screen="1024x768x24") as server:
        display = server.name
        with tempfile.TemporaryDirectory(prefix="md2view_startup_") as top:
            cases = make_case_folders(top, os.path.abspath(args.bin), os.path.abspath(args.bench_bin))
            stamp = os.path.join(top, "first_swap")
            times = {name: [] for name in cases}
            for name, case in cases.items():
                one_run(viewer, shim, display, case, stamp)
            for _ in range(args.runs):
                for name, case in cases.items():
                    times[name].append(one_run(viewer, shim, display, case, stamp))

    results = {
        "method": "process start to first presented frame: CLOCK_MONOTONIC before fork/exec, "
                  "and after the first glXSwapBuffers and an XSync (preload shim first_swap.so)",
        "display": "Xvfb 1024x768x24, 640x480 window, Mesa llvmpipe",
        "runs": args.runs,
        "cases": {name: {"median_ms": statistics.median(t), "min_ms": min(t), "max_ms": max(t),
                         "runs_ms": t} for name, t in times.items()},
    }
    for name, r in results["cases"].items():
        print("%-20s median %7.1f ms   min %7.1f   max %7.1f" %
              (name, r["median_ms"], r["min_ms"], r["max_ms"]))
    if args.out:
        with open(args.out, "w") as f:
            json.dump(results, f, indent=2)


if __name__ == "__main__":
    main()
