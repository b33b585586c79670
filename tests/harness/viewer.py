"""One viewer run on an X server of its own, for either viewer: the Linux port runs as it is,
md2view.exe under Wine in a prefix of the run's own (copied from a template, see wine.py).
The run yields the display, the program and, once it is there, the window titled "OpenGL", so
that one table of inputs (display.perform) can drive both viewers. Everything the run started
is stopped at the end, by process id or through the prefix's wineserver, and the Wine
processes are ended even when the test is killed outright."""
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass

from .display import find_window, x_server
from .program import launch, native, wine
from .wine import prepared_prefix, start_wine, stop_wine

# The first window of a Wine program may take long on a loaded machine.
STARTUP_SECONDS = 120.0


@dataclass
class ViewerRun:
    display: object
    program: object
    window: str
    runner: object


def is_windows_program(path):
    return path.lower().endswith(".exe")


# Run in a session of its own, so that it outlives a test killed outright (a ctest timeout):
# once its stdin reaches its end, because the test closed it or died, it ends the Wine
# processes of the run's prefix and removes the run's scratch folder.
_CLEANER = """
import os, shutil, subprocess, sys
sys.stdin.read()
env = dict(os.environ, WINEPREFIX=sys.argv[1])
for command in (["wineserver", "-k"], ["wineserver", "-w"]):
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
shutil.rmtree(sys.argv[2], ignore_errors=True)
"""


def _start_cleaner(prefix, scratch):
    return subprocess.Popen([sys.executable, "-c", _CLEANER, prefix, scratch],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


@contextlib.contextmanager
def viewer_run(program_path, arguments=(), cwd=None, wine_template=None, glx=True,
               window_manager=False, debug="-all", keep=None, title="OpenGL", env=None):
    """Starts the viewer at program_path with the arguments, from its own folder unless cwd is
    given. With title None the window is not looked for (the run's window is then None)."""
    cwd = cwd or os.path.dirname(os.path.abspath(program_path))
    windows = is_windows_program(program_path)
    command = ["./" + os.path.basename(program_path)] if windows else [program_path]
    command += list(arguments)
    scratch = tempfile.mkdtemp(prefix="md2view_run_")
    cleaner = None
    try:
        runner = native()
        if windows:
            prefix = os.path.join(scratch, "prefix")
            cleaner = _start_cleaner(prefix, scratch)
            runner = wine(prepared_prefix(wine_template, prefix), debug)
        with x_server(glx=glx, window_manager=window_manager) as display:
            try:
                if windows:
                    start_wine(display, runner)
                with launch(display, runner, command, cwd, keep=keep, env=env) as program:
                    window = (find_window(display, program, title, timeout=STARTUP_SECONDS)
                              if title else None)
                    yield ViewerRun(display, program, window, runner)
            finally:
                stop_wine(runner)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if cleaner is not None:
            cleaner.stdin.close()
            cleaner.wait(timeout=60)
