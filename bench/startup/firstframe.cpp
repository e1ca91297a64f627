// firstframe: starts an X11 program and times its first window.
//
//   firstframe [--timeout SECONDS] -- PROGRAM ARGS...
//
// Prints one line: map_ms=... paint_ms=... exit_ms=... exit_code=... maxrss_kb=...
// map_ms and paint_ms count from the moment just before exec; exit_ms from
// the close request to the end of the process; maxrss_kb is the peak resident
// memory that wait4 reports. Exit status: 0 done, 2 timeout, 3 the program
// ended before painting, 64 usage or set-up failure.
//
// It needs a screen without a window manager: it takes that role itself, so
// that it sees the program's first window before the window is mapped and can
// watch it for drawing (Damage) from the start. That window is moved into
// view (programs may place it off the screen) and mapped.
//
// What counts as the first paint: the first damage to the window that the
// server did not cause itself. The server filling a window with its
// background on exposure reports damage followed at once by the Expose event
// for that window; such damage counts only if, once no other paint has come
// for a while, the window shows more than one colour (the program put a
// picture in its background), and then at the time of the last such report.
// Times are those at which the events were read off the connection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include "launch.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool s_failed_request = false;

int note_x_error(Display*, XErrorEvent*)
{
    s_failed_request = true;
    return 0;
}

int usage(char const* why)
{
    return launch::usage("firstframe", why);
}

// The window shows more than one colour.
bool shows_a_picture(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    unsigned long const first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int y = 0; y < image->height && !varied; ++y) {
        for (int x = 0; x < image->width && !varied; ++x)
            varied = XGetPixel(image, x, y) != first;
    }
    XDestroyImage(image);
    return varied;
}

void request_close(Display* display, Window window)
{
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom* list = nullptr;
    int count = 0;
    bool polite = false;
    if (XGetWMProtocols(display, window, &list, &count)) {
        for (int i = 0; i < count; ++i)
            polite |= list[i] == delete_window;
        XFree(list);
    }
    if (polite) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    } else {
        XKillClient(display, window);
    }
    XFlush(display);
}

} // namespace

int main(int argc, char** argv)
{
    launch::Command const command = launch::parse(argc, argv);
    if (!command.argv)
        return usage("no program given, or an unknown option");

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return usage("cannot open the display");
    XSetErrorHandler(note_x_error);
    int damage_event = 0;
    int damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error))
        return usage("the server has no DAMAGE extension");
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (s_failed_request)
        return usage("another window manager runs on this display");

    launch::Child const child = launch::start(command.argv, ConnectionNumber(display));
    if (child.pid < 0)
        return usage("the program did not start");
    pid_t const pid = child.pid;
    double const t0 = child.start_ms;
    int const process_fd = child.process_fd;

    Window target = None;
    double map_t = -1;
    double paint_t = -1;
    double close_t = -1;
    // A run of damage reports that ended; what follows it decides.
    double undecided_t = -1;
    // The last damage that came with an exposure.
    double exposed_t = -1;
    double const deadline = t0 + command.timeout_s * 1e3;
    int status = 0;
    rusage usage_info {};
    bool ended = false;

    auto const painted = [&](double t) {
        paint_t = t;
        undecided_t = -1;
        close_t = launch::now_ms();
        request_close(display, target);
    };

    while (!ended) {
        if (launch::now_ms() > deadline) {
            std::printf("timeout\n");
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage_info);
            return 2;
        }
        XFlush(display);
        int const wait_ms = undecided_t >= 0 ? 2 : exposed_t >= 0 && paint_t < 0 ? 50 : 100;
        pollfd fds[2] = { { ConnectionNumber(display), POLLIN, 0 }, { process_fd, POLLIN, 0 } };
        int const ready = XEventsQueued(display, QueuedAlready) ? 1 : poll(fds, process_fd >= 0 ? 2 : 1, wait_ms);
        // Every event of this read gets the time it arrived.
        double const arrival = launch::now_ms();
        int pending = XEventsQueued(display, QueuedAfterReading);
        if (ready == 0 && pending == 0 && paint_t < 0) {
            if (undecided_t >= 0)
                painted(undecided_t);
            else if (exposed_t >= 0 && shows_a_picture(display, target))
                painted(exposed_t);
        }
        for (; pending > 0; --pending) {
            XEvent event;
            XNextEvent(display, &event);
            if (undecided_t >= 0) {
                if (event.type == Expose && event.xexpose.window == target) {
                    exposed_t = undecided_t;
                    undecided_t = -1;
                } else {
                    painted(undecided_t);
                }
            }
            if (event.type == MapRequest) {
                Window window = event.xmaprequest.window;
                if (target == None) {
                    target = window;
                    XDamageCreate(display, window, XDamageReportRawRectangles);
                    XSelectInput(display, window, ExposureMask);
                    XWindowAttributes attributes;
                    if (XGetWindowAttributes(display, window, &attributes)
                        && (attributes.x < 0 || attributes.y < 0
                            || attributes.x + attributes.width > DisplayWidth(display, DefaultScreen(display))
                            || attributes.y + attributes.height > DisplayHeight(display, DefaultScreen(display))))
                        XMoveWindow(display, window, 0, 0);
                }
                XMapWindow(display, window);
            } else if (event.type == ConfigureRequest) {
                XConfigureRequestEvent const& request = event.xconfigurerequest;
                XWindowChanges changes { request.x, request.y, request.width, request.height, request.border_width,
                    request.above, request.detail };
                XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
            } else if (event.type == MapNotify && event.xmap.window == target && map_t < 0) {
                map_t = arrival;
            } else if (event.type == damage_event + XDamageNotify && paint_t < 0) {
                auto const& notify = reinterpret_cast<XDamageNotifyEvent const&>(event);
                if (notify.drawable == target && !notify.more)
                    undecided_t = arrival;
            }
        }
        if (wait4(pid, &status, WNOHANG, &usage_info) == pid)
            ended = true;
    }
    double const exit_t = launch::now_ms();
    if (paint_t < 0) {
        std::printf("ended-before-painting\n");
        return 3;
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("map_ms=%.2f paint_ms=%.2f exit_ms=%.2f exit_code=%d maxrss_kb=%ld\n", map_t - t0, paint_t - t0,
        exit_t - close_t, code, usage_info.ru_maxrss);
    return 0;
}
