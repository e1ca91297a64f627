// The X11 back end: connection, top-level windows and their properties, and
// the event loop.
#include "x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace x11 {

Connection g_connection;

Error error(std::string_view what, int code)
{
    std::string message = "X11: ";
    message += what;
    if (code != Success) {
        char text[256] = {};
        XGetErrorText(g_connection.display, code, text, sizeof text);
        message += ": ";
        message += text;
    }
    return Error { message };
}

namespace {

// The first error code that reached the innermost trap, and the first
// request that trap keeps errors of.
int s_trapped_code = Success;
unsigned long s_trap_start = 0;
XErrorHandler s_outer_handler = nullptr;

int trap_x_error(Display* display, XErrorEvent* event)
{
    // Errors of earlier requests belong to no one here; telling them apart
    // by serial spares a round trip before every trap.
    if (event->serial < s_trap_start)
        return s_outer_handler ? s_outer_handler(display, event) : 0;
    if (s_trapped_code == Success)
        s_trapped_code = event->error_code;
    return 0;
}

} // namespace

ErrorTrap::ErrorTrap()
{
    s_trapped_code = Success;
    s_trap_start = NextRequest(g_connection.display);
    m_previous = XSetErrorHandler(trap_x_error);
    if (m_previous != trap_x_error)
        s_outer_handler = m_previous;
}

ErrorTrap::~ErrorTrap()
{
    if (!m_checked)
        XSync(g_connection.display, False);
    XSetErrorHandler(m_previous);
    if (m_previous != trap_x_error)
        s_outer_handler = nullptr;
    s_trapped_code = Success;
}

void ErrorTrap::check(std::string_view what)
{
    XSync(g_connection.display, False);
    int const code = s_trapped_code;
    if (code != Success)
        throw error(what, code);
    m_checked = true;
}

X11Window* find_window(::Window id)
{
    for (X11Window* window : g_connection.windows) {
        if (window->id == id)
            return window;
    }
    return nullptr;
}

} // namespace x11

namespace {

using namespace x11;

// A request that fails on the server (a window gone already, say) costs
// nothing worse than a line on stderr; the default handler would end the
// process.
int report_x_error(Display* display, XErrorEvent* event)
{
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "X11: request %d failed: %s\n", event->request_code, text);
    return 0;
}

void set_text_property(::Window id, Atom property, Atom type, std::string const& text)
{
    XChangeProperty(g_connection.display, id, property, type, 8, PropModeReplace,
        reinterpret_cast<unsigned char const*>(text.data()), static_cast<int>(text.size()));
}

bool is_ascii(std::string const& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A title in both the old property (plain STRING where the text allows) and
// the UTF-8 one.
void set_title_properties(::Window id, Atom legacy, Atom modern, std::string const& text)
{
    Atom utf8 = atom(AtomName::Utf8String);
    set_text_property(id, legacy, is_ascii(text) ? XA_STRING : utf8, text);
    set_text_property(id, modern, utf8, text);
}

// Properties both top-level windows carry: the class, the group leader, the
// protocols and the process.
void set_common_properties(::Window id, std::string const& app_title, ::Window leader)
{
    Display* display = g_connection.display;
    XClassHint class_hint;
    class_hint.res_name = const_cast<char*>(app_title.c_str());
    class_hint.res_class = const_cast<char*>(app_title.c_str());
    XSetClassHint(display, id, &class_hint);

    XWMHints hints {};
    hints.flags = InputHint | StateHint | WindowGroupHint;
    hints.input = True;
    hints.initial_state = NormalState;
    hints.window_group = leader;
    XSetWMHints(display, id, &hints);
    XChangeProperty(display, id, atom(AtomName::WmClientLeader), XA_WINDOW, 32, PropModeReplace,
        reinterpret_cast<unsigned char const*>(&leader), 1);

    Atom protocols[] = { atom(AtomName::WmDeleteWindow) };
    XSetWMProtocols(display, id, protocols, 1);

    long pid = getpid();
    XChangeProperty(display, id, atom(AtomName::NetWmPid), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<unsigned char const*>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        set_text_property(id, XA_WM_CLIENT_MACHINE, XA_STRING, host);
}

X11Window* add_window(::Window id, WindowListener* listener, bool application_window, int width, int height)
{
    auto* window = new X11Window(id, listener, application_window, width, height);
    g_connection.windows.push_back(window);
    return window;
}

void send_icon(X11Window& window, IconImages const& icon)
{
    Display* display = g_connection.display;
    if (!icon || icon->empty()) {
        XDeleteProperty(display, window.id, atom(AtomName::NetWmIcon));
        return;
    }
    std::size_t size = 0;
    for (auto const& image : *icon)
        size += 2 + image.argb.size();
    // Format-32 property data travels as longs, whatever their width.
    std::vector<long> data;
    data.reserve(size);
    for (auto const& image : *icon) {
        data.push_back(image.width);
        data.push_back(image.height);
        data.insert(data.end(), image.argb.begin(), image.argb.end());
    }
    XChangeProperty(display, window.id, atom(AtomName::NetWmIcon), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<unsigned char const*>(data.data()), static_cast<int>(data.size()));
}

// Opens the display named by DISPLAY and reads the screen.
void connect()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        char const* name = XDisplayName(nullptr);
        throw error(std::string("cannot open display \"") + (name ? name : "") + "\"");
    }
    XSetErrorHandler(report_x_error);
    g_connection.display = display;
    g_connection.screen = DefaultScreen(display);
    g_connection.root = RootWindow(display, g_connection.screen);
    g_connection.visual = DefaultVisual(display, g_connection.screen);
    g_connection.depth = DefaultDepth(display, g_connection.screen);
    if (g_connection.visual->c_class != TrueColor) {
        XCloseDisplay(display);
        g_connection = {};
        throw error("the screen's default visual is not TrueColor");
    }
    g_connection.gc = XCreateGC(display, g_connection.root, 0, nullptr);
    XSetGraphicsExposures(display, g_connection.gc, False);

    // One round trip for every atom.
    static char const* const names[] = {
        "WM_PROTOCOLS",
        "WM_DELETE_WINDOW",
        "WM_CLIENT_LEADER",
        "_NET_WM_NAME",
        "_NET_WM_ICON_NAME",
        "_NET_WM_ICON",
        "_NET_WM_PID",
        "_NET_CLOSE_WINDOW",
        "UTF8_STRING",
    };
    static_assert(std::size(names) == static_cast<std::size_t>(AtomName::Count));
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, g_connection.atoms);
    // Now, while the server has nothing else of ours to do, rather than
    // behind the first window's requests.
    look_up_render();
}

class X11Backend final : public Backend {
public:
    char const* name() const override { return "X11"; }

    void initialize() override
    {
        if (!g_connection.display)
            connect();
    }

    void finalize() override
    {
        if (!g_connection.display)
            return;
        while (!g_connection.windows.empty())
            destroy_window(g_connection.windows.back());
        XFreeGC(g_connection.display, g_connection.gc);
        XCloseDisplay(g_connection.display);
        g_connection = {};
    }

    int screen_depth() override { return g_connection.depth; }

    Window* create_application_window(std::string const& title, WindowListener* listener) override
    {
        Display* display = g_connection.display;
        // Never mapped: it leads the group of the program's windows and
        // carries the application title for the taskbar.
        ::Window id = XCreateWindow(display, g_connection.root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
        set_title_properties(id, XA_WM_NAME, atom(AtomName::NetWmName), title);
        set_title_properties(id, XA_WM_ICON_NAME, atom(AtomName::NetWmIconName), title);
        set_common_properties(id, title, id);
        return add_window(id, listener, true, 0, 0);
    }

    Window* create_window(WindowParams const& params) override
    {
        Display* display = g_connection.display;
        XSetWindowAttributes attributes {};
        attributes.background_pixel = pixel_for(button_face_color());
        // Growing the window keeps what is drawn at the top left, where the
        // content stays; only the new strips need painting.
        attributes.bit_gravity = NorthWestGravity;
        attributes.event_mask = ExposureMask | StructureNotifyMask;
        int const width = std::max(params.client_width, 1);
        int const height = std::max(params.client_height, 1);
        ::Window id = XCreateWindow(display, g_connection.root, params.left, params.top, static_cast<unsigned>(width),
            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
            CWBackPixel | CWBitGravity | CWEventMask, &attributes);

        set_title_properties(id, XA_WM_NAME, atom(AtomName::NetWmName), params.caption);
        set_title_properties(id, XA_WM_ICON_NAME, atom(AtomName::NetWmIconName), params.app_title);
        ::Window leader = params.owner ? native_handle(params.owner) : id;
        set_common_properties(id, params.app_title, leader);

        // The stored position is the frame's outer top-left corner, used as
        // it is even off every monitor; no minimum size.
        XSizeHints size_hints {};
        size_hints.flags = USPosition | PPosition | PSize | PWinGravity;
        size_hints.x = params.left;
        size_hints.y = params.top;
        size_hints.width = width;
        size_hints.height = height;
        size_hints.win_gravity = NorthWestGravity;
        XSetWMNormalHints(display, id, &size_hints);

        return add_window(id, params.listener, false, width, height);
    }

    void show_window(Window* window) override
    {
        // Sent at once: the server maps while the program goes on working.
        XMapRaised(g_connection.display, native_handle(window));
        XFlush(g_connection.display);
        window->visible = true;
        window->first_frame_due = true;
    }

    void hide_window(Window* window) override
    {
        window->visible = false;
        window->first_frame_due = false;
        XWithdrawWindow(g_connection.display, native_handle(window), g_connection.screen);
    }

    void invalidate(Window* window) override { window->paint_pending = true; }

    void destroy_window(Window* window) override
    {
        auto* x11_window = static_cast<X11Window*>(window);
        std::erase(g_connection.windows, x11_window);
        delete x11_window;
    }

    Window* active_window() override
    {
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus(g_connection.display, &focus, &revert);
        return find_window(focus);
    }

    Bitmap* create_bitmap(int width, int height, std::span<std::uint32_t const> pixels, bool premultiplied) override
    {
        return upload_bitmap(width, height, pixels, premultiplied);
    }

    void process_messages() override { process_events(nullptr); }

    bool wait_message(int timeout_ms) override
    {
        for (Window* window : g_connection.windows) {
            if (window->paint_pending)
                return true;
        }
        return wait_for_event(timeout_ms);
    }

    int show_report(Window* owner, Report const& report) override { return x11::show_report(owner, report); }

private:
    void apply_icon(Window& window, IconImages const& images) override
    {
        send_icon(static_cast<X11Window&>(window), images);
    }

    std::vector<Window*> windows() const override
    {
        return { g_connection.windows.begin(), g_connection.windows.end() };
    }
};

} // namespace

namespace x11 {

X11Window::~X11Window()
{
    release_back_buffer();
    if (g_connection.display)
        XDestroyWindow(g_connection.display, id);
}

std::unique_ptr<Backend> make_backend()
{
    return std::make_unique<X11Backend>();
}

void process_events(std::function<bool(XEvent&)> const& intercept)
{
    Display* display = g_connection.display;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (!intercept || !intercept(event))
                dispatch_event(event);
        }
        // Exposures are merged: each window paints once for all of them.
        bool painted = false;
        for (std::size_t i = 0; i < g_connection.windows.size(); ++i) {
            X11Window* window = g_connection.windows[i];
            if (!window->paint_pending)
                continue;
            window->paint_pending = false;
            // An unmapped window is painted when its exposure comes.
            if (!window->mapped)
                continue;
            window->paint();
            painted = true;
        }
        if (!painted)
            return;
    }
}

bool wait_for_event(int timeout_ms)
{
    Display* display = g_connection.display;
    // Flushes our requests and takes in what has come: events read in
    // already would not wake the poll below.
    if (XEventsQueued(display, QueuedAfterFlush) != 0)
        return true;
    pollfd connection { ConnectionNumber(display), POLLIN, 0 };
    return poll(&connection, 1, timeout_ms) > 0;
}

} // namespace x11
} // namespace platform
