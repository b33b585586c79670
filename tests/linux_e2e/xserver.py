"""A private virtual X server for one test, and what a user does to a window on it.

Xvfb picks a free display number itself (-displayfd), so parallel tests never collide; it is
stopped by its process id. It runs with -noreset: by default an X server resets when its last
client leaves, and a program connecting during that reset is refused, which is what happened
when a probe (a window search) disconnected just before the viewer connected. There is no window manager: keys reach the window that has the
input focus, which is set on the window first, closing is the WM_DELETE_WINDOW message a
window manager would send, and iconifying and restoring are the WM_STATE changes it would make
(X refuses a window of 0 by 0 pixels; an iconified viewer draws for that size)."""
import ctypes
import os
import select
import signal
import subprocess
import time

import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import pictures  # noqa: E402


class TestFailure(Exception):
    pass


def wait_until(what, check, timeout=20.0, interval=0.05):
    """Calls check() until it gives a true value, which is returned; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TestFailure(f"timed out waiting for {what}")
        time.sleep(interval)


def _end_with_parent():
    """Runs in the child before Xvfb starts: the kernel stops it when the test process dies,
    even when that is killed outright (a ctest timeout)."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM)


class VirtualDisplay:
    def __init__(self, screen="1280x1024x24", extra=()):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
             *extra],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_end_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                self.stop()
                raise TestFailure("Xvfb did not report its display number")
            chunk = os.read(read_end, 16)
            if not chunk:
                self.stop()
                raise TestFailure("Xvfb ended before reporting its display number")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def run(self, *command, check=True):
        done = subprocess.run(list(command), env=self.env, capture_output=True, timeout=30)
        if check and done.returncode != 0:
            raise TestFailure(f"{command} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode(errors="replace")

    def find_window(self, title, process):
        """The id of the visible window with exactly this title, once it exists."""
        def look():
            if process.poll() is not None:
                err = process.stderr.read().decode(errors="replace") if process.stderr else ""
                raise TestFailure(f"the program ended (status {process.returncode}) "
                                  f"before its window appeared: {err!r}")
            found = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$",
                             check=False).split()
            return found[0] if found else None
        return wait_until(f"a window titled {title}", look)

    def window_title(self, window):
        return self.run("xdotool", "getwindowname", window).strip()

    def window_size(self, window):
        """The client area's width and height."""
        info = self.run("xwininfo", "-id", window)
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Width"]), int(values["Height"])

    def screenshot(self, window, path):
        self.run("import", "-window", window, "PNG24:" + path)
        return pictures.read_picture(path)

    def press_escape(self, window):
        self.run("xdotool", "windowfocus", "--sync", window)
        self.run("xdotool", "key", "Escape")

    def resize(self, window, width, height):
        self.run("xdotool", "windowsize", window, str(width), str(height))

    def iconify(self, window):
        set_wm_state(self.name, int(window), ICONIC_STATE)

    def restore(self, window):
        set_wm_state(self.name, int(window), NORMAL_STATE)

    def close(self, window):
        """Sends the window the WM_DELETE_WINDOW message that a window manager's close sends."""
        send_delete_window(self.name, int(window))


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.POINTER(ctypes.c_long), ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def _open_display(x11, display_name):
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise TestFailure(f"cannot open display {display_name}")
    return display


def send_delete_window(display_name, window):
    x11 = _xlib()
    display = _open_display(x11, display_name)
    event = _Event()
    client_message = 33
    event.xclient.type = client_message
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    sent = x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    if not sent:
        raise TestFailure("XSendEvent refused the close message")


NORMAL_STATE = 1
ICONIC_STATE = 3


def set_wm_state(display_name, window, state):
    """Sets the window's WM_STATE property, as a window manager does when it iconifies
    (ICONIC_STATE) or restores (NORMAL_STATE) a window; the client learns of it from the
    property change."""
    x11 = _xlib()
    display = _open_display(x11, display_name)
    wm_state = x11.XInternAtom(display, b"WM_STATE", 0)
    data = (ctypes.c_long * 2)(state, 0)   # the state, and no icon window
    prop_mode_replace = 0
    x11.XChangeProperty(display, window, wm_state, wm_state, 32, prop_mode_replace, data, 2)
    x11.XFlush(display)
    x11.XCloseDisplay(display)
