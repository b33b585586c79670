"""Starting a program on a test's X server and waiting for its exit status.

A Runner is what runs a command: a command prefix and the environment it needs. The Linux
viewer runs as it is (native()); a Windows program runs under Wine (wine(prefix)), which is
only the prefix ["wine"] and WINEPREFIX with Wine's settings. A launched program's stderr is
read on a thread of its own, so that a program that writes much (Wine's OpenGL trace) never
blocks on a full pipe; with `keep` only the lines matching that regular expression are kept.
A program still running when its `with` block ends is killed, and so are the Wine processes
of its prefix (by the caller's stop_wine)."""
import contextlib
import os
import re
import subprocess
import threading
import time
from dataclasses import dataclass, field

from .core import TestFailure, end_with_parent, wait_until

STEP_SECONDS = 30.0


@dataclass
class Runner:
    prefix: list                     # put before the program's command line
    env: dict                        # added to the display's environment
    remove: tuple = ()               # names taken out of the environment
    prefix_folder: str = None        # the Wine prefix, for stop_wine


@dataclass
class Program:
    process: subprocess.Popen
    command: list
    lines: list = field(default_factory=list)   # the stderr lines kept so far
    reader: threading.Thread = None

    def tail(self, count=20):
        return "\n".join(self.lines[-count:])


def native():
    return Runner([], {})


def wine(prefix_folder, debug="-all"):
    """Runs Windows programs under Wine in the given prefix. The libraries a program loads are
    found beside it only, as on a user's machine (no WINEPATH)."""
    env = {"WINEPREFIX": prefix_folder, "WINEDEBUG": debug, "WINEARCH": "win64",
           "WINEDLLOVERRIDES": "mscoree,mshtml="}
    return Runner(["wine"], env, remove=("WINEPATH",), prefix_folder=prefix_folder)


def environment(display, runner, extra=None):
    env = dict(display.env if display is not None else os.environ)
    for name in runner.remove:
        env.pop(name, None)
    env.update(runner.env)
    env.update(extra or {})
    return env


def _collect(program, stream, keep):
    pattern = re.compile(keep) if keep else None
    for raw in stream:
        # Windows programs end their lines with CR LF.
        line = raw.decode(errors="replace").rstrip("\r\n")
        if pattern is None or pattern.search(line):
            program.lines.append(line)
    stream.close()


@contextlib.contextmanager
def launch(display, runner, command, cwd, keep=None, env=None, stdout=subprocess.DEVNULL):
    """Starts `command` (the program and its arguments) through the runner in folder `cwd` on
    the display; yields the Program and kills it if it is still running at the end."""
    full = list(runner.prefix) + list(command)
    process = subprocess.Popen(full, cwd=cwd, env=environment(display, runner, env),
                               stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                               preexec_fn=end_with_parent)
    program = Program(process, full)
    program.reader = threading.Thread(target=_collect, args=(program, process.stderr, keep),
                                      daemon=True)
    program.reader.start()
    try:
        yield program
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        program.reader.join(timeout=5)


def running(program):
    return program.process.poll() is None


def log(program):
    """The stderr lines kept so far, one text."""
    return "\n".join(program.lines)


def wait_for_log(program, pattern, timeout=STEP_SECONDS):
    """Waits until a kept stderr line matches the regular expression; returns that line."""
    compiled = re.compile(pattern)

    def found():
        return next((line for line in list(program.lines) if compiled.search(line)), None)
    return wait_until(f"a log line /{pattern}/", found, timeout=timeout)


def wait_exit(program, what, timeout=STEP_SECONDS):
    """The exit status once the program ends after `what`; kills it and fails when it does
    not end in time. Its stderr is read to the end before this returns."""
    try:
        program.process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        program.process.kill()
        program.process.wait()
        raise TestFailure(f"the program did not end within {timeout:g} s after {what}")
    program.reader.join(timeout=5)
    return program.process.returncode


def expect_status(program, expected, what="its input", timeout=STEP_SECONDS):
    status = wait_exit(program, what, timeout)
    if status != expected:
        raise TestFailure(f"exit status {status} after {what}, expected {expected}; "
                          f"its log: {program.tail()!r}")


def sleep_while_running(program, seconds):
    """Waits `seconds`, failing as soon as the program ends."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not running(program):
            raise TestFailure(f"the program ended on its own (status "
                              f"{program.process.returncode})")
        time.sleep(0.05)
