#!/usr/bin/env python3
"""Soak of the Linux viewer: it draws the largest model in use (a generated tris.md2 of 1000
frames, 1480 vertices, 2674 triangles) for a number of minutes on an Xvfb of its own, while its
resident memory (VmRSS in /proc/PID/status) is sampled every few seconds. Not part of the test
run; run it by hand.

The first minute is the warm-up (the driver's caches, the first frames of every kind); after it
the memory must stay flat. The resident size steps by about 1 MiB to and fro as the driver's
buffers come and go, so single samples are not compared: the median of the last minute's samples
may be no more than GROWTH_KIB above the median of the second minute's, and the least-squares
slope of the samples after the first minute must be below SLOPE_KIB_PER_MINUTE (over nine
minutes that is about half a megabyte). At the end Escape must end the viewer with status 0.

    soak.py [--minutes N] [--interval SECONDS] [--build BUILD] [--out FILE.json]

BUILD (default build/bench, made with the bench preset by bench/soak/soak.sh) holds bin/md2view,
the default assets and bench/bin/write_generated_model. Exit 0 on pass, 1 on fail, 2 when the
set-up fails."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import statistics
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import harness  # noqa: E402
from harness import TestFailure  # noqa: E402

LARGEST = (1000, 1480, 2674)
WARM_UP_SECONDS = 60
GROWTH_KIB = 2048
SLOPE_KIB_PER_MINUTE = 64


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise TestFailure("no VmRSS line")


def slope_per_minute(samples):
    """The least-squares slope of (seconds, KiB) samples, in KiB per minute."""
    n = len(samples)
    mean_t = sum(t for t, _ in samples) / n
    mean_v = sum(v for _, v in samples) / n
    spread = sum((t - mean_t) ** 2 for t, _ in samples)
    if spread == 0:
        return 0.0
    return 60 * sum((t - mean_t) * (v - mean_v) for t, v in samples) / spread


def prepare_folder(folder, build):
    for asset in ("font.tga", "base.tga"):
        shutil.copy(os.path.join(build, "bin", asset), folder)
    subprocess.run([os.path.join(build, "bench", "bin", "write_generated_model"),
                    os.path.join(folder, "tris.md2")] + [str(n) for n in LARGEST],
                   check=True, timeout=120)


def soak(build, minutes, interval):
    samples = []
    with tempfile.TemporaryDirectory() as folder, harness.x_server() as display:
        prepare_folder(folder, build)
        viewer = subprocess.Popen([os.path.join(build, "bin", "md2view")], cwd=folder,
                                  env=display.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        try:
            window = harness.find_window(display, viewer, "OpenGL")
            start = time.monotonic()
            end = start + minutes * 60
            while True:
                now = time.monotonic()
                if viewer.poll() is not None:
                    raise TestFailure(f"the viewer ended (status {viewer.returncode}) after "
                                      f"{now - start:.0f} s")
                samples.append((now - start, resident_kib(viewer.pid)))
                print(f"{samples[-1][0]:7.1f} s  {samples[-1][1]} KiB", flush=True)
                if now >= end:
                    break
                time.sleep(min(interval, max(0.0, end - now)))
            harness.press_escape(display, window)
            status = viewer.wait(timeout=30)
        finally:
            if viewer.poll() is None:
                viewer.kill()
                viewer.wait()
    return samples, status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--interval", type=float, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--out")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    try:
        samples, status = soak(args.build, args.minutes, args.interval)
    except (TestFailure, subprocess.SubprocessError, OSError) as failure:
        print(f"soak: {failure}", file=sys.stderr)
        return 2
    settled = [s for s in samples if s[0] >= WARM_UP_SECONDS]
    if len(settled) < 2:
        print("soak: too short to judge: run for more than a minute", file=sys.stderr)
        return 2
    first_minute = settled[0][1]
    last = samples[-1][1]
    end = samples[-1][0]
    second_minute = statistics.median(v for t, v in settled if t < 2 * WARM_UP_SECONDS)
    last_minute = statistics.median(v for t, v in settled if t >= end - WARM_UP_SECONDS)
    peak = max(v for _, v in settled)
    slope = slope_per_minute(settled)
    passed = (last_minute - second_minute <= GROWTH_KIB and slope < SLOPE_KIB_PER_MINUTE
              and status == 0)
    result = {"minutes": args.minutes, "model": LARGEST, "samples": len(samples),
              "start_kib": samples[0][1], "first_minute_kib": first_minute, "last_kib": last,
              "second_minute_median_kib": second_minute, "last_minute_median_kib": last_minute,
              "peak_after_first_minute_kib": peak, "slope_kib_per_minute": round(slope, 2),
              "growth_limit_kib": GROWTH_KIB, "slope_limit_kib_per_minute": SLOPE_KIB_PER_MINUTE,
              "exit_status": status, "passed": passed}
    if args.out:
        with open(args.out, "w") as out:
            json.dump({**result, "series": samples}, out, indent=1)
    print(json.dumps(result, indent=1))
    print(f"soak: {'passed' if passed else 'FAILED'}: {first_minute} KiB at one minute, "
          f"{last} KiB at the end; medians {second_minute} KiB in the second minute, "
          f"{last_minute} KiB in the last; slope {slope:.1f} KiB/min (limits: +{GROWTH_KIB} KiB, "
          f"{SLOPE_KIB_PER_MINUTE} KiB/min), exit status {status}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
