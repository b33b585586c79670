// A test-only drag source: drops files on an X window the way a file manager does, through the
// XDND protocol (version 5), so that the end-to-end tests can drive a viewer's drop handling.
//
//     xdnd_drop WINDOW FILE...
//
// Sends XdndEnter, XdndPosition and, once the target answers with XdndStatus, XdndDrop; then
// serves the target's request for the selection with the files as a text/uri-list; ends when
// the target sends XdndFinished. Exits 0 then, 1 when the target refuses or never answers
// within ten seconds (the reason on stderr), 2 on bad usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/select.h>

namespace {

struct Atoms {
    Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList;
};

Atoms InternAtoms(Display* display) {
    Atoms a;
    a.aware = XInternAtom(display, "XdndAware", False);
    a.enter = XInternAtom(display, "XdndEnter", False);
    a.position = XInternAtom(display, "XdndPosition", False);
    a.status = XInternAtom(display, "XdndStatus", False);
    a.drop = XInternAtom(display, "XdndDrop", False);
    a.finished = XInternAtom(display, "XdndFinished", False);
    a.selection = XInternAtom(display, "XdndSelection", False);
    a.actionCopy = XInternAtom(display, "XdndActionCopy", False);
    a.uriList = XInternAtom(display, "text/uri-list", False);
    return a;
}

// file:// URIs, one a line, every byte outside the unreserved set percent-encoded.
std::string UriList(int count, char** paths) {
    static const char hex[] = "0123456789ABCDEF";
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += "file://";
        for (const unsigned char* p = reinterpret_cast<unsigned char*>(paths[i]); *p; ++p) {
            const unsigned char c = *p;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr("/-_.~", c)) {
                list += char(c);
            } else {
                list += '%';
                list += hex[c >> 4];
                list += hex[c & 15];
            }
        }
        list += "\r\n";
    }
    return list;
}

void Send(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3,
          long l4) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// The next event, or false when none comes before the deadline.
bool NextEvent(Display* display, time_t deadline, XEvent* event) {
    while (!XPending(display)) {
        const time_t now = std::time(nullptr);
        if (now >= deadline) return false;
        const int fd = ConnectionNumber(display);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait = {1, 0};
        select(fd + 1, &set, nullptr, nullptr, &wait);
    }
    XNextEvent(display, event);
    return true;
}

int Fail(const char* reason) {
    std::fprintf(stderr, "xdnd_drop: %s\n", reason);
    return 1;
}

void AnswerSelectionRequest(Display* display, const XSelectionRequestEvent& request,
                            const Atoms& atoms, const std::string& list) {
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (request.target == atoms.uriList) {
        XChangeProperty(display, request.requestor, request.property, atoms.uriList, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(list.data()),
                        int(list.size()));
        reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW FILE...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return Fail("cannot open the display");
    const Window target = Window(std::strtoul(argv[1], nullptr, 0));
    const Atoms atoms = InternAtoms(display);
    const std::string list = UriList(argc - 2, argv + 2);

    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1,
                                              0, 0, 0);
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    // The middle of the target, in root coordinates.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);

    Send(display, target, atoms.enter, long(source), 5L << 24, long(atoms.uriList), 0, 0);
    Send(display, target, atoms.position, long(source), 0, (long(x) << 16) | long(y),
         CurrentTime, long(atoms.actionCopy));

    const time_t deadline = std::time(nullptr) + 10;
    bool dropped = false;
    XEvent event;
    while (NextEvent(display, deadline, &event)) {
        if (event.type == SelectionRequest) {
            AnswerSelectionRequest(display, event.xselectionrequest, atoms, list);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status) {
            if (!(event.xclient.data.l[1] & 1)) return Fail("the target refused the drop");
            if (!dropped) {
                Send(display, target, atoms.drop, long(source), 0, CurrentTime, 0, 0);
                dropped = true;
            }
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            XCloseDisplay(display);
            return 0;
        }
    }
    return Fail(dropped ? "the target never finished the drop" : "the target never answered");
}
