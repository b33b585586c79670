"""Wine prefixes of the end-to-end tests' own, one per test.

Wine's desktop takes its display from the first program of a wineserver session, and one
desktop routes every key to whichever of its windows is in the foreground: so tests that share
a prefix cannot run side by side. Each test gets a prefix of its own instead, made in about
30 ms from a template that is booted once (wineboot -i, some seconds, under a lock so that
parallel tests wait for the one that makes it). The copy links the template's files (Wine
writes none of them in place) and copies the registry files, which the wineserver rewrites.
Its wineserver lives in a folder of the copy's own, so every test has a wineserver and a
desktop of its own, on its own X server. On failure these raise TestFailure."""
import fcntl
import os
import shutil
import subprocess

from .core import TestFailure
from .program import environment, wine

BOOT_SECONDS = 300.0


def ensure_template(template):
    """Boots the template prefix once; later calls find it ready."""
    os.makedirs(os.path.dirname(os.path.abspath(template)), exist_ok=True)
    with open(template + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(template, "system.reg")):
            return
        env = environment(None, wine(template))
        env.pop("DISPLAY", None)
        try:
            subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=BOOT_SECONDS)
            subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=BOOT_SECONDS)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"making the Wine prefix {template} took over {BOOT_SECONDS:g} s")
        if not os.path.exists(os.path.join(template, "system.reg")):
            raise TestFailure(f"wineboot made no prefix in {template}")


def prepared_prefix(template, folder):
    """A prefix of its own at `folder` (which must not exist), copied from the template."""
    ensure_template(template)
    done = subprocess.run(["cp", "-al", template, folder], capture_output=True)
    if done.returncode != 0:
        raise TestFailure(f"cannot copy the Wine prefix: {done.stderr.decode(errors='replace')}")
    for name in os.listdir(folder):
        if name.endswith(".reg"):
            path = os.path.join(folder, name)
            os.unlink(path)
            shutil.copy2(os.path.join(template, name), path)
    return folder


def start_wine(display, runner):
    """Starts the prefix's wineserver and Wine's services on the display, with no pipe to the
    test: they outlive every program, and a program's stderr would otherwise stay open in them.
    Programs launched afterwards start at once."""
    env = environment(display, runner)
    for command in (["wineserver", "-p"], ["wine", "wineboot"]):
        subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=BOOT_SECONDS)


def stop_wine(runner):
    """Ends the prefix's wineserver and every Wine process of it, and waits for them."""
    if runner.prefix_folder and os.path.exists(os.path.join(runner.prefix_folder, "system.reg")):
        env = environment(None, runner)
        for command in (["wineserver", "-k"], ["wineserver", "-w"]):
            subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
