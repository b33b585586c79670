#!/usr/bin/env python3
"""The one table of end-to-end scenarios that both viewers run: md2view.exe under Wine for the
windows preset, the Linux port for the linux preset, one ctest test per scenario and preset.
Each scenario runs on an X server of its own (and under Wine in a prefix of its own), so they
run side by side.

    scenarios.py SCENARIO VIEWER [--wine-template PREFIX] [--md2render MD2RENDER]
    scenarios.py --list [linux|windows]   prints the scenarios' names, one a line (for CMake):
                                          all of them, or those that viewer runs

The table holds the rows of fault_cases.txt (fault_table.py: missing and spoilt assets), the
rows of input_table.py (a window manager's close, minimising, the pointer) and the cases of
viewer_cases.py (the command line, the reason line, playback keys, the mouse camera, drops,
models inside archives).
VIEWER is the program in the build's bin/, beside the default assets; PREFIX is the Wine prefix
every run copies (made on first use). The shots of each scenario are kept in MD2VIEW_E2E_SHOTS
(when set) as SCENARIO-STEP.png. Exits 0 when every check passes, 1 with the reasons when one
fails, 2 on bad usage.

What only one viewer does (Wine's traces and message boxes, the Linux port's start-up failures,
resize storms) is in windows_viewer.py and linux_viewer.py; the Linux viewer's OpenGL call order
in call_order_test.py."""
import argparse
import os
import sys

import steps
import fault_table
import input_table
import viewer_cases
from steps import TestFailure


def table():
    """{name: function(scenario)} of every scenario both viewers run."""
    found = {}

    def add(name, run):
        if name in found:
            raise ValueError(f"two scenarios named {name}")
        found[name] = run
    for name, row in fault_table.rows().items():
        add(name, lambda scenario, row=row: fault_table.run_row(scenario, row))
    for name, row in input_table.ROWS.items():
        add(name, lambda scenario, row=row: input_table.run_row(scenario, *row))
    for name, case in viewer_cases.CASES.items():
        add(name, case)
    return found


def main(argv):
    scenarios = table()
    if argv[1:2] == ["--list"] and argv[2:] in ([], ["linux"], ["windows"]):
        windows = argv[2:] == ["windows"]
        print("\n".join(name for name in scenarios
                        if not (windows and name in viewer_cases.LINUX_ONLY)))
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scenario", choices=sorted(scenarios))
    parser.add_argument("viewer")
    parser.add_argument("--wine-template")
    parser.add_argument("--md2render")
    options = parser.parse_args(argv[1:])
    template = os.path.abspath(options.wine_template) if options.wine_template else None
    scenario = steps.Scenario(options.scenario, os.path.abspath(options.viewer), template,
                              options.md2render)
    try:
        scenarios[options.scenario](scenario)
    except TestFailure as failure:
        scenario.checks(False, str(failure))
    return scenario.checks.report(f"{options.scenario} on {os.path.basename(options.viewer)}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
