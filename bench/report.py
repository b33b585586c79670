#!/usr/bin/env python3
"""Turns the JSON results of bench/run into the tables of BENCHMARKS.md and the load-time plot.

    report.py RESULTS_DIR [--plot OUT.png]

RESULTS_DIR holds load.json and draw.json (Google Benchmark, with repetitions) and
startup.json (bench/startup/startup.py). Every figure is the median of the repetitions; the
spread is given as the largest coefficient of variation seen. The plot is drawn by gnuplot
(Debian's gnuplot-nox) from a data file this script writes beside it.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

SIZES = {  # name: (frames, vertices, triangles), as in bench/load/load_bench.cpp
    "one-frame": (1, 100, 180),
    "sample-size": (8, 692, 1360),
    "64-frames": (64, 692, 1360),
    "200-frames": (200, 1000, 1800),
    "500-frames": (500, 1480, 2674),
    "in-use-largest": (1000, 1480, 2674),
    "many-small": (4000, 370, 668),
    "few-wide": (250, 5920, 10696),
    "classic-limits": (512, 2070, 4096),
    "classic-1000-frames": (1000, 2070, 4096),
}


def medians(path):
    """{run name without /real_time: {"ms": median time, "cv": cv, counters...}}"""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        name = b["run_name"].replace("/real_time", "")
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        entry = runs.setdefault(name, {})
        if b["aggregate_name"] == "median":
            entry["ms"] = b["real_time"] * scale
            for key, value in b.items():
                if isinstance(value, (int, float)) and key not in entry:
                    entry[key] = value
        elif b["aggregate_name"] == "cv":
            entry["cv"] = b["real_time"]
    return data.get("context", {}), runs


def fit(points):
    """Least squares y = a + b x, with R squared."""
    n = len(points)
    sx = sum(x for x, _ in points)
    sy = sum(y for _, y in points)
    sxx = sum(x * x for x, _ in points)
    sxy = sum(x * y for x, y in points)
    b = (n * sxy - sx * sy) / (n * sxx - sx * sx)
    a = (sy - b * sx) / n
    mean = sy / n
    total = sum((y - mean) ** 2 for _, y in points)
    residual = sum((y - a - b * x) ** 2 for x, y in points)
    return a, b, 1 - residual / total if total else 1.0


def load_table(runs):
    lines = [
        "| model | frames | vertices | triangles | work F×(V+T) | file MB | arrays MB | peak heap MB "
        "| load ms | MB/s | ns per work | read ms | prepare ms | fread ms | arith ms | touch ms "
        "| load / floor | load / (floor + touch) |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    rows = []
    for name, (frames, vertices, triangles) in SIZES.items():
        load = runs.get("load/" + name)
        if not load:
            continue
        part = {kind: runs["%s/%s" % (kind, name)]["ms"]
                for kind in ("read", "prepare", "floor_fread", "floor_arith", "touch")}
        floor = part["floor_fread"] + part["floor_arith"]
        work = frames * (vertices + triangles)
        rows.append((name, work, load["ms"], floor, part["touch"]))
        lines.append(
            "| %s | %d | %d | %d | %d | %.3f | %.2f | %.2f | %.3f | %.0f | %.1f | %.3f | %.3f | %.3f "
            "| %.3f | %.3f | %.2f | %.2f |" % (
                name, frames, vertices, triangles, work, load["fileMB"], load["arraysMB"],
                load["peakHeapMB"], load["ms"], load["bytes_per_second"] / 1e6,
                load["ms"] * 1e6 / work, part["read"], part["prepare"], part["floor_fread"],
                part["floor_arith"], part["touch"], load["ms"] / floor,
                load["ms"] / (floor + part["touch"])))
    return lines, rows


def draw_table(runs):
    lines = ["| model | triangles | immediate ms | arrays (triangles) ms | arrays (strips) ms "
             "| viewer frame ms | viewer fps |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for name in ("sample", "in-use-largest"):
        immediate = runs.get("draw/immediate/" + name)
        if not immediate:
            continue
        lines.append("| %s | %d | %.3f | %.3f | %.3f | %.3f | %.0f |" % (
            name, immediate["triangles"], immediate["ms"], runs["draw/arrays/" + name]["ms"],
            runs["draw/strips/" + name]["ms"], runs["scene/" + name]["ms"],
            runs["scene/" + name]["fps"]))
    empty = runs.get("frame/empty")
    if empty:
        lines.append("| empty frame (clear only) | 0 | | | | %.3f | %.0f |" % (empty["ms"], empty["fps"]))
    return lines


def startup_table(path):
    with open(path) as f:
        data = json.load(f)
    lines = ["| tris.md2 | median ms | min ms | max ms |", "|---|---:|---:|---:|"]
    for name, r in data["cases"].items():
        lines.append("| %s | %.1f | %.1f | %.1f |" % (name, r["median_ms"], r["min_ms"], r["max_ms"]))
    lines.append("")
    lines.append("%d runs each; %s." % (data["runs"], data["method"]))
    return lines


def first_picture_table(runs):
    lines = ["| model | lazy ms | eager ms | eager / lazy | frames prepared (lazy) |",
             "|---|---:|---:|---:|---:|"]
    for name in ("sample", "figure-1007"):
        lazy = runs.get("startup/lazy/" + name)
        eager = runs.get("startup/eager/" + name)
        if not lazy or not eager:
            continue
        lines.append("| %s | %.2f | %.2f | %.2f | %d |" % (
            name, lazy["ms"], eager["ms"], eager["ms"] / lazy["ms"], lazy["frames_prepared"]))
    return lines


def idle_table(runs):
    lines = ["| viewer | CPU s per wall s |", "|---|---:|"]
    for name in ("paused", "playing", "no-argument"):
        run = runs.get("idle/%s/iterations:3/manual_time" % name) or runs.get("idle/" + name)
        if run:
            lines.append("| %s | %.3f |" % (name, run["cpu_per_wall"]))
    return lines


def plot(rows, intercept, slope, out):
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "load.dat")
        with open(data, "w") as f:
            for name, work, load, floor, touch in sorted(rows, key=lambda r: r[1]):
                f.write("%g %g %g %g %s\n" % (work / 1e6, load, floor, floor + touch, name))
        script = """
set terminal pngcairo size 900,560 font "DejaVu Sans,10"
set output '%s'
set title "LoadModel (read + prepare) against model size, medians"
set xlabel "frames x (vertices + triangles), millions"
set ylabel "milliseconds"
set key left top
set grid
set xrange [0:*]
set yrange [0:*]
f(x) = %g + %g * x
plot '%s' using 1:2 with points pt 7 ps 1.2 title "LoadModel", \\
     f(x) with lines lw 1 dt 2 title sprintf("fit: %%.3f ms + %%.2f ms per million", %g, %g), \\
     '%s' using 1:4 with points pt 6 ps 1.2 title "floor + first touch of fresh memory", \\
     '%s' using 1:3 with points pt 4 ps 1.2 title "floor: one fread + the arithmetic in memory"
""" % (out, intercept, slope, data, intercept, slope, data, data)
        subprocess.run(["gnuplot"], input=script.encode(), check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--plot")
    args = parser.parse_args()

    context, load_runs = medians(os.path.join(args.results, "load.json"))
    out = ["## Load (LoadModel = read + prepare)", ""]
    lines, rows = load_table(load_runs)
    out += lines
    intercept, slope, r2 = fit([(work / 1e6, load) for _, work, load, _, _ in rows])
    out += ["", "Least-squares line through the load medians: %.3f ms + %.3f ms per million units of "
            "frames × (vertices + triangles), R² = %.5f." % (intercept, slope, r2)]
    worst = max(load_runs[k].get("cv", 0) for k in load_runs)
    out += ["Largest coefficient of variation over the repetitions: %.1f %%." % (100 * worst), ""]

    draw_path = os.path.join(args.results, "draw.json")
    if os.path.exists(draw_path):
        _, draw_runs = medians(draw_path)
        out += ["## Drawing (off-screen 640×480, glFinish per frame)", ""] + draw_table(draw_runs)
        worst = max(draw_runs[k].get("cv", 0) for k in draw_runs)
        out += ["", "Largest coefficient of variation: %.1f %%." % (100 * worst), ""]
    first_path = os.path.join(args.results, "startup_bench.json")
    if os.path.exists(first_path):
        _, first_runs = medians(first_path)
        out += ["## Viewer: open to first picture (off screen, in process)", ""]
        out += first_picture_table(first_runs) + [""]
    idle_path = os.path.join(args.results, "idle.json")
    if os.path.exists(idle_path):
        _, idle_runs = medians(idle_path)
        out += ["## Viewer CPU use (Linux viewer under Xvfb)", ""] + idle_table(idle_runs) + [""]
    startup_path = os.path.join(args.results, "startup.json")
    if os.path.exists(startup_path):
        out += ["## Start-up (Linux viewer under Xvfb)", ""] + startup_table(startup_path) + [""]
    if context:
        out += ["Run at %s on %d CPUs at %s MHz, load average %s." % (
            context.get("date", "?"), context.get("num_cpus", 0), context.get("mhz_per_cpu", "?"),
            ", ".join("%.2f" % v for v in context.get("load_avg", [])))]
    print("\n".join(out))
    if args.plot:
        plot(rows, intercept, slope, args.plot)


if __name__ == "__main__":
    sys.exit(main())
