"""A private virtual X server for one test, and what a user does to a window on it.

Xvfb picks a free display number itself (-displayfd), so parallel tests never collide, and is
stopped by its process id. It runs with -noreset: by default an X server resets when its last
client leaves and refuses connections meanwhile, which catches a program that connects just as
a probe (a window search) disconnects. Without GLX (glx=False) a program finds no OpenGL
visual. With window_manager=True openbox runs on it, and minimising, restoring and closing go
through it as a user's clicks would; without one, keys reach the window that has the input
focus (set first), closing is the WM_DELETE_WINDOW message a window manager would send, and
minimising and restoring are the WM_STATE changes it would make. Every helper that waits polls
against a deadline and raises TestFailure with the reason."""
import contextlib
import ctypes
import os
import select
import subprocess
import time
from dataclasses import dataclass

from .core import TestFailure, end_with_parent, wait_until
from . import xlib

STEP_SECONDS = 30.0


@dataclass
class Display:
    name: str                       # ":N"
    env: dict                       # os.environ with DISPLAY set to this server
    server: subprocess.Popen
    window_manager: subprocess.Popen = None


def _read_display_number(read_end, server):
    number = b""
    deadline = time.monotonic() + STEP_SECONDS
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            raise TestFailure("Xvfb did not report its display number")
        chunk = os.read(read_end, 16)
        if not chunk:
            raise TestFailure(f"Xvfb ended (status {server.poll()}) before reporting its "
                              f"display number")
        number += chunk
    return ":" + number.decode().strip()


def _stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _start_window_manager(display):
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=display.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               preexec_fn=end_with_parent)
    display.window_manager = manager

    def managing():
        if manager.poll() is not None:
            raise TestFailure(f"openbox ended with status {manager.returncode}")
        out = run(display, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
        return "window id #" in out
    wait_until("openbox to manage the screen", managing, timeout=STEP_SECONDS)


@contextlib.contextmanager
def x_server(glx=True, window_manager=False, screen="1280x1024x24"):
    """Yields a Display on a new Xvfb, with openbox on it when window_manager is true."""
    read_end, write_end = os.pipe()
    extra = [] if glx else ["-extension", "GLX"]
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
         "-noreset", *extra],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=end_with_parent)
    os.close(write_end)
    display = None
    try:
        name = _read_display_number(read_end, server)
        display = Display(name, dict(os.environ, DISPLAY=name), server)
        if window_manager:
            _start_window_manager(display)
        yield display
    finally:
        os.close(read_end)
        if display is not None:
            _stop(display.window_manager)
        _stop(server)


def run(display, *command, check=True, timeout=STEP_SECONDS):
    """Runs an X client on the display; its stdout as text."""
    done = subprocess.run(list(command), env=display.env, capture_output=True, timeout=timeout)
    if check and done.returncode != 0:
        raise TestFailure(f"{' '.join(command)} failed: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode(errors="replace")


def find_window(display, program, title, timeout=STEP_SECONDS, visible=True):
    """The id of the one window whose name is exactly `title`, once it exists; fails when the
    program ends first or when two windows have that name."""
    arguments = ["xdotool", "search"] + (["--onlyvisible"] if visible else [])

    # A harness Program, or a plain Popen of a caller that starts its program itself.
    process = getattr(program, "process", program)

    def look():
        if process is not None and process.poll() is not None:
            tail = program.tail() if hasattr(program, "tail") else ""
            raise TestFailure(f"the program ended (status {process.returncode}) before "
                              f"a window {title!r} appeared; its log: {tail!r}")
        found = run(display, *arguments, "--name", f"^{title}$", check=False).split()
        if len(found) > 1:
            raise TestFailure(f"{len(found)} windows named {title!r}")
        return found[0] if found else None
    return wait_until(f"a window titled {title!r}", look, timeout=timeout, interval=0.1)


def window_exists(display, window):
    done = subprocess.run(["xwininfo", "-id", window], env=display.env, capture_output=True,
                          timeout=STEP_SECONDS)
    return done.returncode == 0


def window_title(display, window):
    return run(display, "xdotool", "getwindowname", window).strip()


def window_size(display, window):
    """The client area's width and height."""
    values = {}
    for line in run(display, "xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return int(values["Width"]), int(values["Height"])


def focus(display, window):
    """Gives the window the keyboard focus, as a click would, so that keys typed through XTEST
    reach it: without a window manager the focus otherwise follows the pointer."""
    def focused():
        run(display, "xdotool", "windowfocus", window, check=False)
        return run(display, "xdotool", "getwindowfocus", check=False).strip() == window
    wait_until(f"the focus on window {window}", focused, timeout=STEP_SECONDS, interval=0.1)


def press_escape(display, window):
    perform(display, window, ("key", "Escape"))


def _key(display, window, *keys):
    focus(display, window)
    run(display, "xdotool", "key", *keys)


def _key_down(display, window, key):
    focus(display, window)
    run(display, "xdotool", "keydown", key)


def _key_up(display, window, key):
    run(display, "xdotool", "keyup", key)


def _move(display, window, at):
    run(display, "xdotool", "mousemove", "--window", window, str(at[0]), str(at[1]))


def _press(display, window, at, button=1):
    _move(display, window, at)
    run(display, "xdotool", "mousedown", str(button))


def _release(display, window, at, button=1):
    _move(display, window, at)
    run(display, "xdotool", "mouseup", str(button))


def _drag(display, window, start, end, button=1, steps=8):
    """Press at `start`, move to `end` in even steps, release there."""
    _press(display, window, start, button)
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        _move(display, window, (x, y))
    _release(display, window, end, button)


def _wheel(display, window, clicks):
    """Clicks of the wheel at the window's middle: positive turns it away from the user."""
    width, height = window_size(display, window)
    _move(display, window, (width // 2, height // 2))
    button = "4" if clicks > 0 else "5"
    run(display, "xdotool", "click", "--repeat", str(abs(clicks)), "--delay", "10", button)


def _resize(display, window, width, height, wait=True):
    """Resizes the window and, unless told not to, waits until its client area has that
    size."""
    run(display, "xdotool", "windowsize", window, str(width), str(height))
    if wait:
            wait_until(f"the window at {width} by {height}",
                   lambda: window_size(display, window) == (width, height), interval=0.1)


def _minimise(display, window):
    if display.window_manager is not None:
        run(display, "xdotool", "windowminimize", "--sync", window)
    else:
        _set_wm_state(display.name, int(window), ICONIC_STATE)


def _restore(display, window):
    if display.window_manager is not None:
        run(display, "xdotool", "windowactivate", "--sync", window)
    else:
        _set_wm_state(display.name, int(window), NORMAL_STATE)


def _close(display, window):
    if display.window_manager is not None:
        _send_client_message(display.name, _root_of(display), int(window),
                             "_NET_CLOSE_WINDOW", [0, 2], root=True)
    else:
        _send_client_message(display.name, int(window), int(window), "WM_PROTOCOLS",
                             ["WM_DELETE_WINDOW", 0])


def _drop(display, window, paths, at=(10, 10)):
    """Drops the files on the window through XDND (see xdnd.py); fails unless the window
    accepts and finishes the drop."""
    from .xdnd import drop_files
    result = drop_files(display.name, window, [os.path.abspath(p) for p in paths], at)
    if not (result.accepted and result.finished):
        raise TestFailure(f"the window did not take the drop of {paths}: {result}")


ACTIONS = {"key": _key, "key_down": _key_down, "key_up": _key_up, "move": _move,
           "press": _press, "release": _release, "drag": _drag, "wheel": _wheel,
           "resize": _resize, "minimise": _minimise, "restore": _restore, "close": _close,
           "drop": _drop}


def perform(display, window, row):
    """Does what one row of an input table says: (ACTION, ARGUMENT...), see ACTIONS."""
    action, *arguments = row
    if action not in ACTIONS:
        raise TestFailure(f"no input {action!r}; there are {sorted(ACTIONS)}")
    ACTIONS[action](display, window, *arguments)


def _root_of(display):
    with xlib.connection(display.name) as (x11, connection):
        return x11.XDefaultRootWindow(connection)


def _send_client_message(display_name, destination, window, message_type, data, root=False):
    """Sends a 32-bit client message about `window` to `destination`; atom names in `data`
    are interned. To the root window it goes as a request to the window manager."""
    substructure_redirect_and_notify = (1 << 20) | (1 << 19)
    with xlib.connection(display_name) as (x11, connection):
        event = xlib.Event()
        event.xclient.type = xlib.CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(connection, message_type.encode(), 0)
        event.xclient.format = 32
        for index, value in enumerate(data):
            if isinstance(value, str):
                value = x11.XInternAtom(connection, value.encode(), 0)
            event.xclient.data[index] = value
        mask = substructure_redirect_and_notify if root else 0
        if not x11.XSendEvent(connection, destination, 0, mask, ctypes.byref(event)):
            raise TestFailure(f"XSendEvent refused the {message_type} message")


NORMAL_STATE = 1
ICONIC_STATE = 3


def _set_wm_state(display_name, window, state):
    """Sets the window's WM_STATE property, as a window manager does when it iconifies
    (ICONIC_STATE) or restores (NORMAL_STATE) a window; the client learns of it from the
    property change. (X refuses a window of 0 by 0 pixels; an iconified viewer draws for that
    size.)"""
    with xlib.connection(display_name) as (x11, connection):
        wm_state = x11.XInternAtom(connection, b"WM_STATE", 0)
        data = (ctypes.c_long * 2)(state, 0)   # the state, and no icon window
        prop_mode_replace = 0
        x11.XChangeProperty(connection, window, wm_state, wm_state, 32, prop_mode_replace,
                            data, 2)
