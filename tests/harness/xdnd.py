"""Dropping files on a window the way a file manager does it: the X drag-and-drop protocol
(XDND, version 5) from a source window of the harness's own. The target window announces it
with its XdndAware property; GLFW windows carry it, and so do Wine's, whose X11 driver turns a
drop that a window accepts (DragAcceptFiles) into WM_DROPFILES.

The source offers the files as text/uri-list, sends XdndEnter and XdndPosition, waits for the
target's XdndStatus, then drops (or leaves, when the target does not take the drop), serves
the target's request for the list, and waits for XdndFinished. drop_files returns a DropResult
saying whether the target accepted the drop and whether it finished; it raises TestFailure when
the window takes no drops or does not answer in time. The harness's "drop" input and the
viewers' end-to-end cases both drop through it."""
import ctypes
import select
import time
import urllib.parse
from dataclasses import dataclass

from .core import TestFailure
from . import xlib

XDND_VERSION = 5
ANSWER_SECONDS = 10.0

@dataclass
class DropResult:
    accepted: bool     # the target's XdndStatus said it takes the drop
    finished: bool     # the target sent XdndFinished after the drop
    requested: bool    # the target asked for the list of files


def _xdnd_version(x11, connection, window, aware):
    """The XDND version the window announces, or None when it takes no drops."""
    actual_type = ctypes.c_ulong()
    actual_format = ctypes.c_int()
    items = ctypes.c_ulong()
    after = ctypes.c_ulong()
    data = ctypes.c_void_p()
    x11.XGetWindowProperty(connection, window, aware, 0, 1, 0, 0, ctypes.byref(actual_type),
                           ctypes.byref(actual_format), ctypes.byref(items),
                           ctypes.byref(after), ctypes.byref(data))
    version = None
    if data.value:
        if items.value >= 1 and actual_format.value == 32:
            version = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0]
        x11.XFree(data)
    return version


def uri_list(paths):
    return "".join("file://" + urllib.parse.quote(path) + "\r\n" for path in paths).encode()


def drop_files(display_name, window, paths, at=(10, 10), answer_seconds=ANSWER_SECONDS):
    """Drops the files (absolute paths) on the window at `at`, window coordinates, waiting
    up to answer_seconds for each of the target's answers."""
    with xlib.connection(display_name) as (x11, connection):
        atom = {name: x11.XInternAtom(connection, name.encode(), 0) for name in (
            "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndLeave",
            "XdndFinished", "XdndSelection", "XdndActionCopy", "text/uri-list")}
        target = int(window)
        version = _xdnd_version(x11, connection, target, atom["XdndAware"])
        if version is None:
            raise TestFailure(f"the window {window} takes no drops (no XdndAware)")
        version = min(version, XDND_VERSION)
        root = x11.XDefaultRootWindow(connection)
        source = x11.XCreateSimpleWindow(connection, root, 0, 0, 1, 1, 0, 0, 0)
        x11.XSetSelectionOwner(connection, atom["XdndSelection"], source, 0)
        root_x, root_y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        x11.XTranslateCoordinates(connection, target, root, at[0], at[1], ctypes.byref(root_x),
                                  ctypes.byref(root_y), ctypes.byref(child))
        files = uri_list(paths)
        result = DropResult(False, False, False)

        def send(kind, data):
            event = xlib.Event()
            event.xclient.type = xlib.CLIENT_MESSAGE
            event.xclient.window = target
            event.xclient.message_type = atom[kind]
            event.xclient.format = 32
            for index, value in enumerate(data):
                event.xclient.data[index] = value
            x11.XSendEvent(connection, target, 0, 0, ctypes.byref(event))
            x11.XFlush(connection)

        def serve(request):
            """Answers the target's request for the list of files, in the type it asks."""
            reply = xlib.Event()
            reply.xselection.type = xlib.SELECTION_NOTIFY
            reply.xselection.requestor = request.requestor
            reply.xselection.selection = request.selection
            reply.xselection.target = request.target
            reply.xselection.time = request.time
            reply.xselection.property = 0
            if request.selection == atom["XdndSelection"] and request.property:
                x11.XChangeProperty(connection, request.requestor, request.property,
                                    request.target, 8, 0, files, len(files))
                reply.xselection.property = request.property
                result.requested = True
            x11.XSendEvent(connection, request.requestor, 0, 0, ctypes.byref(reply))
            x11.XFlush(connection)

        def wait_for(kind):
            """Handles events until the target sends the client message `kind`; returns it."""
            deadline = time.monotonic() + answer_seconds
            event = xlib.Event()
            while True:
                while x11.XPending(connection):
                    x11.XNextEvent(connection, ctypes.byref(event))
                    if event.type == xlib.SELECTION_REQUEST:
                        serve(event.xselectionrequest)
                    elif (event.type == xlib.CLIENT_MESSAGE and
                          event.xclient.message_type == atom[kind]):
                        return event.xclient
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TestFailure(f"the window {window} sent no {kind} within "
                                      f"{answer_seconds:g} s")
                select.select([x11.XConnectionNumber(connection)], [], [], min(left, 0.1))

        try:
            send("XdndEnter", [source, version << 24, atom["text/uri-list"], 0, 0])
            send("XdndPosition", [source, 0, (root_x.value << 16) | (root_y.value & 0xFFFF), 0,
                                  atom["XdndActionCopy"]])
            status = wait_for("XdndStatus")
            result.accepted = bool(status.data[1] & 1)
            if not result.accepted:
                send("XdndLeave", [source, 0, 0, 0, 0])
                return result
            send("XdndDrop", [source, 0, 0, 0, 0])
            wait_for("XdndFinished")
            result.finished = True
            return result
        finally:
            x11.XDestroyWindow(connection, source)
            x11.XFlush(connection)
