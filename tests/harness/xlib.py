"""Xlib through ctypes, for the requests xdotool does not make: client messages to a window or
the window manager, window properties, and the XDND source of xdnd.py. One loader with every
signature the harness uses, the event records those requests fill, and a connection that is
flushed and closed however its block ends."""
import contextlib
import ctypes

from .core import TestFailure

SELECTION_REQUEST = 30
SELECTION_NOTIFY = 31
CLIENT_MESSAGE = 33


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong),
                ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage),
                ("xselectionrequest", SelectionRequest), ("xselection", Selection),
                ("pad", ctypes.c_long * 24)]


def _load():
    x11 = ctypes.CDLL("libX11.so.6")
    p, ul, i = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
    signatures = {
        "XOpenDisplay": (p, [ctypes.c_char_p]),
        "XInternAtom": (ul, [p, ctypes.c_char_p, i]),
        "XDefaultRootWindow": (ul, [p]),
        "XCreateSimpleWindow": (ul, [p, ul, i, i, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                     ul, ul]),
        "XDestroyWindow": (i, [p, ul]),
        "XSetSelectionOwner": (i, [p, ul, ul, ul]),
        "XSendEvent": (i, [p, ul, i, ctypes.c_long, ctypes.POINTER(Event)]),
        "XNextEvent": (i, [p, ctypes.POINTER(Event)]),
        "XPending": (i, [p]),
        "XConnectionNumber": (i, [p]),
        # The property's data: bytes, or a ctypes array of longs for 32-bit items.
        "XChangeProperty": (i, [p, ul, ul, ul, i, i, p, i]),
        "XGetWindowProperty": (i, [p, ul, ul, ctypes.c_long, ctypes.c_long, i, ul,
                                   ctypes.POINTER(ul), ctypes.POINTER(i), ctypes.POINTER(ul),
                                   ctypes.POINTER(ul), ctypes.POINTER(p)]),
        "XFree": (i, [p]),
        "XTranslateCoordinates": (i, [p, ul, ul, i, i, ctypes.POINTER(i), ctypes.POINTER(i),
                                      ctypes.POINTER(ul)]),
        "XFlush": (i, [p]),
        "XCloseDisplay": (i, [p]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(x11, name)
        function.restype = result
        function.argtypes = arguments
    return x11


@contextlib.contextmanager
def connection(display_name):
    """Yields (x11, connection) to the display; raises TestFailure when it cannot be opened."""
    x11 = _load()
    opened = x11.XOpenDisplay(display_name.encode())
    if not opened:
        raise TestFailure(f"cannot open display {display_name}")
    try:
        yield x11, opened
    finally:
        x11.XFlush(opened)
        x11.XCloseDisplay(opened)
