"""A drag source for the end-to-end tests: drops files on an X window the way a file manager
does, through the XDND protocol (version 5), over Xlib through ctypes. Both viewers take such a
drop: GLFW's drop callback on Linux, and Wine's X11 driver, which hands it to a window that
accepts files as WM_DROPFILES.

drop_files(display_name, window, paths) sends XdndEnter and XdndPosition, serves the target's
requests for the selection with the files as a text/uri-list, sends XdndDrop once the target
accepts (XdndStatus), and returns when it sends XdndFinished; it raises TestFailure when the
target refuses or does not answer within the timeout."""
import ctypes
import ctypes.util
import select
import time
import urllib.parse

from harness import TestFailure

CLIENT_MESSAGE = 33
SELECTION_REQUEST = 30
SELECTION_NOTIFY = 31
PROP_MODE_REPLACE = 0
CURRENT_TIME = 0
NONE = 0


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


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
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage),
                ("request", SelectionRequest), ("selection", Selection),
                ("pad", ctypes.c_long * 24)]


def _xlib():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
    xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    xlib.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_ulong]
    xlib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_ulong)]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(Event)]
    xlib.XPending.argtypes = [ctypes.c_void_p]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                     ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_char_p, ctypes.c_int]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return xlib


def uri_list(paths):
    """file:// URIs of the paths (UTF-8, percent-encoded), one a line."""
    return "".join("file://" + urllib.parse.quote(p.encode(), safe="/-_.~") + "\r\n"
                   for p in paths).encode()


def drop_files(display_name, window, paths, timeout=20.0):
    xlib = _xlib()
    connection = xlib.XOpenDisplay(display_name.encode())
    if not connection:
        raise TestFailure(f"cannot open the display {display_name}")
    try:
        _drop(xlib, connection, int(window), uri_list(paths), timeout)
    finally:
        xlib.XCloseDisplay(connection)


def _drop(xlib, connection, target, data, timeout):
    def atom(name):
        return xlib.XInternAtom(connection, name.encode(), 0)
    enter, position, status, drop, finished = (atom(n) for n in (
        "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished"))
    selection, copy, uris = atom("XdndSelection"), atom("XdndActionCopy"), atom("text/uri-list")
    root = xlib.XDefaultRootWindow(connection)
    source = xlib.XCreateSimpleWindow(connection, root, 0, 0, 1, 1, 0, 0, 0)
    xlib.XSetSelectionOwner(connection, selection, source, CURRENT_TIME)

    def send(message_type, *values):
        event = Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = target
        event.client.message_type = message_type
        event.client.format = 32
        for i, value in enumerate(values):
            event.client.l[i] = value
        xlib.XSendEvent(connection, target, 0, 0, ctypes.byref(event))
        xlib.XFlush(connection)

    def answer(request):
        reply = Event()
        reply.selection.type = SELECTION_NOTIFY
        reply.selection.requestor = request.requestor
        reply.selection.selection = request.selection
        reply.selection.target = request.target
        reply.selection.time = request.time
        reply.selection.property = NONE
        if request.target == uris:
            xlib.XChangeProperty(connection, request.requestor, request.property, uris, 8,
                                 PROP_MODE_REPLACE, data, len(data))
            reply.selection.property = request.property
        xlib.XSendEvent(connection, request.requestor, 0, 0, ctypes.byref(reply))
        xlib.XFlush(connection)

    # A point inside the target, in root coordinates: 40 pixels in from its upper-left corner.
    x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    xlib.XTranslateCoordinates(connection, target, root, 40, 40, ctypes.byref(x),
                               ctypes.byref(y), ctypes.byref(child))
    send(enter, source, 5 << 24, uris, 0, 0)
    send(position, source, 0, (x.value << 16) | y.value, CURRENT_TIME, copy)

    deadline = time.monotonic() + timeout
    dropped = False
    event = Event()
    while time.monotonic() < deadline:
        if not xlib.XPending(connection):
            select.select([xlib.XConnectionNumber(connection)], [], [], 0.1)
            continue
        xlib.XNextEvent(connection, ctypes.byref(event))
        if event.type == SELECTION_REQUEST:
            answer(event.request)
        elif event.type == CLIENT_MESSAGE and event.client.message_type == status:
            if not event.client.l[1] & 1:
                raise TestFailure("the window refused the drop")
            if not dropped:
                send(drop, source, 0, CURRENT_TIME, 0, 0)
                dropped = True
        elif event.type == CLIENT_MESSAGE and event.client.message_type == finished:
            return
    raise TestFailure("the window never finished the drop" if dropped
                      else "the window never answered the drag")
