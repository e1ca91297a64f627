// GoogleTest (through files.h) before Xlib, whose macros break its headers.
#include "tests/support/files.h"
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Windows vanish while a test looks at them; a failed request must not end
// the test process, which is what Xlib's default handler does.
int ignore_x_error(Display*, XErrorEvent*)
{
    // Xlib ignores this value. The failing call still reports through its own result, which is how
    // exists() can answer false for a vanished window.
    return 0;
}

std::runtime_error failure(std::string const& what)
{
    return std::runtime_error("x_session: " + what);
}

// Scales one colour channel of a pixel to 8 bits. With the mask 0xFF0000, the pixel 0x123456 gives
// 0x12; with the 5-bit mask 0xF800, a full channel of 31 becomes 31 << 3 = 248.
std::uint32_t channel_from(unsigned long pixel, unsigned long mask)
{
    // For a zero mask countr_zero() gives the full width of the type, and shifting by that much is
    // undefined.
    if (!mask)
        return 0;
    unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    int bits = std::popcount(mask);
    return static_cast<std::uint32_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

} // namespace

// A copy of openbox's default configuration in the session's folder, without
// the key bindings of the given keys.
std::string XSession::openbox_config_without(std::vector<std::string> const& keys)
{
    std::string config = test_support::read_text("/etc/xdg/openbox/rc.xml");
    if (config.empty())
        throw failure("cannot read /etc/xdg/openbox/rc.xml");
    for (auto const& key : keys) {
        std::size_t const start = config.find("<keybind key=\"" + key + "\">");
        // If the key has no binding, start is npos and a search from there finds nothing, so one
        // check covers both results before the erase.
        std::size_t const end = config.find("</keybind>", start);
        if (start == std::string::npos || end == std::string::npos)
            throw failure("openbox binds no key " + key);
        // The length runs from the opening tag through the closing one, so no half element is left
        // in the XML.
        config.erase(start, end + std::string_view("</keybind>").size() - start);
    }
    std::string const path = m_temp_dir + "/openbox-rc.xml";
    std::ofstream(path) << config;
    return path;
}

// Brings up the server, then the connection, then the window manager, since each needs the one
// before it. By the time it returns, a requested window manager has been seen to map a window.
XSession::XSession(SessionOptions options)
    : m_options(options)
    , m_temp_dir(test_support::make_temp_folder("logoview-e2e").string())
    , m_processes(m_temp_dir)
{
    // The server picks a free display itself and writes its number to the
    // pipe once it accepts connections.
    int pipe_fds[2];
    // Close-on-exec keeps both ends out of spawned programs; the write end is handed to the server
    // explicitly through keep_fd.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw failure("pipe failed");
    std::string const size = std::to_string(options.screen_width) + "x" + std::to_string(options.screen_height) + "x24";
    std::vector<std::string> server { "Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", size, "-nolisten", "tcp",
        "-noreset" };
    server.insert(server.end(), options.server_arguments.begin(), options.server_arguments.end());
    // m_display_name is still empty here, so spawn() adds no DISPLAY for the server itself.
    m_server = spawn(server, {}, pipe_fds[1]);
    // With this copy of the write end closed, a server that dies early makes read() return 0
    // instead of leaving the loop to run out its deadline.
    close(pipe_fds[1]);
    std::string number;
    auto const deadline = Clock::now() + 10s;
    // The number may arrive in pieces, so the newline marks its end. Polling in steps of 100 ms
    // keeps the deadline in view while nothing comes.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd fd { pipe_fds[0], POLLIN, 0 };
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[32];
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    if (number.find('\n') == std::string::npos) {
        stop(m_server);
        throw failure("Xvfb did not start (is it installed?)");
    }
    // A server that writes "99" and a newline gives the display name ":99".
    m_display_name = ":" + number.substr(0, number.find('\n'));

    // The handler applies to the whole process, so it also covers connections opened elsewhere,
    // such as a MapWatch.
    XSetErrorHandler(ignore_x_error);
    m_display = XOpenDisplay(m_display_name.c_str());
    if (!m_display) {
        stop(m_server);
        throw failure("cannot connect to " + m_display_name);
    }
    ::Window root = DefaultRootWindow(m_display);
    // These events wake the poll in pump_events() when a top-level window or a root property
    // changes, so wait_until() tries its condition again without sitting out the interval.
    XSelectInput(m_display, root, SubstructureNotifyMask | PropertyChangeMask);

    if (options.window_manager) {
        std::vector<std::string> command { "openbox", "--sm-disable" };
        if (!options.keys_left_to_programs.empty()) {
            command.push_back("--config-file");
            command.push_back(openbox_config_without(options.keys_left_to_programs));
        }
        m_window_manager = spawn(command);
        // The root property names a window that the manager owns; checking that this window exists
        // rules out a value that points nowhere.
        bool ready = wait_until([&] {
            auto check = property32(root, "_NET_SUPPORTING_WM_CHECK");
            return check && !check->empty() && exists(static_cast<::Window>((*check)[0]));
        });
        // The manager announces itself before it handles map requests; one
        // that comes too early is lost. A probe window that it maps proves
        // it ready.
        ::Window probe = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
        XStoreName(m_display, probe, "x_session probe");
        // Each attempt gives the manager 250 ms, so twenty of them take about five seconds at
        // most. The loop is skipped if the manager never announced itself.
        for (int attempt = 0; ready && attempt < 20; ++attempt) {
            XMapWindow(m_display, probe);
            if (wait_until([&] { return viewable(probe); }, 250ms))
                break;
            // Unmapping first turns the next XMapWindow() into a fresh request; mapping an already
            // mapped window does nothing.
            XUnmapWindow(m_display, probe);
            // After the last attempt, 19 + 1 < 20 is false, so running out of attempts ends in the
            // failure below.
            ready = attempt + 1 < 20;
        }
        XDestroyWindow(m_display, probe);
        XSync(m_display, False);
        if (!ready)
            throw failure("openbox did not start");
    }
}

XSession::~XSession()
{
    // The programs, the window manager and the server end with
    // m_processes, the last started first.
    if (m_display)
        XCloseDisplay(m_display);
    // The overload with an error code does not throw when a file cannot be removed, which matters
    // in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_temp_dir, ignored);
}

pid_t XSession::spawn(std::vector<std::string> const& argv, LaunchOptions const& options, int keep_fd)
{
    LaunchOptions with_display = options;
    if (!m_display_name.empty())
        with_display.environment.insert(with_display.environment.begin(), { "DISPLAY", m_display_name });
    // Nothing of a compositor either: the program would speak Wayland to the
    // desktop the tests run in.
    return m_processes.spawn(argv, with_display, { "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR" }, keep_fd);
}

pid_t XSession::launch(std::string const& program, LaunchOptions const& options)
{
    return spawn({ program }, options);
}

std::optional<int> XSession::wait_exit(pid_t pid, Duration timeout)
{
    return m_processes.wait_exit(pid, timeout);
}

bool XSession::running(pid_t pid)
{
    return m_processes.running(pid);
}

std::string XSession::output(pid_t pid) const
{
    return m_processes.output(pid);
}

void XSession::stop(pid_t pid)
{
    m_processes.stop(pid);
}

// Waits for something to happen, at most for the timeout, then discards all queued events. They
// serve only as a wake-up; the conditions ask the server for its present state.
void XSession::pump_events(Duration timeout)
{
    // Requests still in Xlib's buffer would otherwise sit there during the poll, and their effects
    // could not arrive.
    XFlush(m_display);
    // Events that Xlib has already read from the socket no longer show up in poll(), so its queue
    // is checked first.
    if (!XPending(m_display)) {
        pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
        poll(&fd, 1, static_cast<int>(timeout.count()));
    }
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
}

bool XSession::wait_until(std::function<bool()> const& condition, Duration timeout)
{
    // The condition is tried before the deadline is checked, so even a zero timeout tests it once,
    // and it is tried once more after the last wait.
    auto const deadline = Clock::now() + timeout;
    for (;;) {
        // Makes the server process requests the caller has just issued, so the condition does not
        // look at the state before them.
        XSync(m_display, False);
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        pump_events(10ms);
    }
}

Atom XSession::atom(char const* name)
{
    // False creates an atom that does not exist yet, so asking for a name nobody has used still
    // gives a valid atom.
    return XInternAtom(m_display, name, False);
}

// Relies on ignore_x_error(): for a destroyed window the request fails and returns 0 instead of
// ending the process.
bool XSession::exists(::Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_display, window, &attributes) != 0;
}

bool XSession::viewable(::Window window)
{
    XWindowAttributes attributes;
    // IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
    // frame does not count.
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}

std::optional<XSession::Property> XSession::read_property(::Window window, char const* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 1 << 20 reads up to 4 MiB, and a longer value
    // would be cut off there.
    int status = XGetWindowProperty(m_display, window, atom(name), 0, 1 << 20, False, AnyPropertyType, &type, &format,
        &count, &after, &data);
    // A property that is not set still yields Success, with the type None, so both have to be
    // checked.
    if (status != Success || type == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    // Xlib hands format-32 items over as longs, whatever their width.
    std::size_t const item_size = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    // Where long has 8 bytes, two format-32 items are copied as 16 bytes. The copy is made before
    // Xlib's buffer is freed.
    Property property { type, format, count, std::vector<unsigned char>(data, data + count * item_size) };
    XFree(data);
    return property;
}

std::optional<std::string> XSession::property_type(::Window window, char const* name)
{
    auto property = read_property(window, name);
    if (!property)
        return std::nullopt;
    char* type_name = XGetAtomName(m_display, property->type);
    std::string result = type_name ? type_name : "";
    if (type_name)
        XFree(type_name);
    return result;
}

// Returns the bytes as stored, for whatever text type the property has, with no conversion of the
// encoding. An empty property gives an empty string, a missing one nullopt.
std::optional<std::string> XSession::text_property(::Window window, char const* name)
{
    auto property = read_property(window, name);
    if (!property || property->format != 8)
        return std::nullopt;
    return std::string(property->bytes.begin(), property->bytes.end());
}

std::optional<std::vector<long>> XSession::property32(::Window window, char const* name)
{
    auto property = read_property(window, name);
    if (!property || property->format != 32)
        return std::nullopt;
    // read_property() kept format-32 items as whole longs, so the bytes can be read back as one
    // long per item.
    auto const* values = reinterpret_cast<long const*>(property->bytes.data());
    return std::vector<long>(values, values + property->count);
}

std::optional<XSizeHints> XSession::normal_hints(::Window window)
{
    XSizeHints hints {};
    long supplied = 0;
    if (!XGetWMNormalHints(m_display, window, &hints, &supplied))
        return std::nullopt;
    return hints;
}

std::optional<XWMHints> XSession::wm_hints(::Window window)
{
    XWMHints* hints = XGetWMHints(m_display, window);
    if (!hints)
        return std::nullopt;
    // Copied out so that Xlib's allocation can be freed before returning.
    XWMHints result = *hints;
    XFree(hints);
    return result;
}

std::optional<std::pair<std::string, std::string>> XSession::class_hint(::Window window)
{
    XClassHint hint {};
    if (!XGetClassHint(m_display, window, &hint))
        return std::nullopt;
    std::pair<std::string, std::string> result { hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "" };
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return result;
}

// Walks the window tree from the root and lists clients, mapped or not. It does not look inside a
// client once found, so a program's inner windows are not listed.
std::vector<::Window> XSession::client_windows()
{
    std::vector<::Window> found;
    // A client window carries a name or a class; a frame of the window
    // manager holds one among its descendants.
    std::function<void(::Window, int)> visit = [&](::Window window, int depth) {
        ::Window root_return = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned count = 0;
        // A window that vanished during the walk fails here and is simply passed over.
        if (!XQueryTree(m_display, window, &root_return, &parent, &children, &count))
            return;
        // The list is copied so that Xlib's array is freed before the recursion; for a window
        // without children the array is null and the count 0.
        std::vector<::Window> list(children, children + count);
        if (children)
            XFree(children);
        for (::Window child : list) {
            // Window managers set WM_STATE on the windows they manage; the names and the class
            // also catch clients when no manager runs.
            bool client = property_type(child, "WM_STATE") || text_property(child, "WM_NAME") || text_property(child, "_NET_WM_NAME")
                || class_hint(child);
            // The root's children are looked at with depth 0 and the last descent is made from
            // depth 2, so clients are found up to four levels below the root.
            if (client)
                found.push_back(child);
            else if (depth < 3)
                visit(child, depth + 1);
        }
    };
    visit(DefaultRootWindow(m_display), 0);
    return found;
}

// Returns the first client whose title is exactly the name. Siblings come in stacking order from
// the bottom, so among equal ones the lowest wins.
std::optional<::Window> XSession::find_window(std::string_view name, std::optional<pid_t> pid)
{
    for (::Window window : client_windows()) {
        auto title = text_property(window, "_NET_WM_NAME");
        // The older property is consulted only if _NET_WM_NAME is absent, not if it holds another
        // title.
        if (!title)
            title = text_property(window, "WM_NAME");
        if (!title || *title != name)
            continue;
        if (pid) {
            auto owner = property32(window, "_NET_WM_PID");
            // When a process is asked for, a window that does not state its owner never matches.
            if (!owner || owner->empty() || (*owner)[0] != *pid)
                continue;
        }
        return window;
    }
    return std::nullopt;
}

::Window XSession::wait_for_window(std::string_view name, std::optional<pid_t> pid, Duration timeout)
{
    std::optional<::Window> window;
    // The search is repeated on each try, so a window that is replaced while waiting does not
    // leave a stale handle behind.
    bool found = wait_until([&] {
        window = find_window(name, pid);
        return window && viewable(*window);
    }, timeout);
    if (!found)
        throw failure("no mapped window named \"" + std::string(name) + "\" appeared");
    return *window;
}

Rect XSession::geometry(::Window window)
{
    XWindowAttributes attributes {};
    // A vanished window yields a rectangle of zeros, not an exception.
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    ::Window child = None;
    // The position in the attributes is relative to the parent, which may be a frame, so the
    // client's origin is translated to root coordinates.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

// Climbs from the window to its ancestor directly below the root, which is the window manager's
// frame, or the window itself when it has none.
Rect XSession::frame_geometry(::Window window)
{
    ::Window root = DefaultRootWindow(m_display);
    ::Window outer = window;
    for (;;) {
        ::Window root_return = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, outer, &root_return, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        // The parent is None only for a root window, so the climb also ends if it was given one.
        if (parent == root || parent == None)
            break;
        outer = parent;
    }
    ::Window root_return = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(m_display, outer, &root_return, &x, &y, &width, &height, &border, &depth);
    // X leaves the border out of width and height: 100 wide with a border of 1 takes up 102.
    return { x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border) };
}

void XSession::move_window(::Window window, int x, int y)
{
    XMoveWindow(m_display, window, x, y);
    // Compares the frame's corner, because the client's own origin sits further in by the
    // decorations.
    if (!wait_until([&] {
            Rect frame = frame_geometry(window);
            return frame.x == x && frame.y == y;
        }))
        throw failure("the window did not move to " + std::to_string(x) + "," + std::to_string(y));
}

void XSession::resize_window(::Window window, int width, int height)
{
    XResizeWindow(m_display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Here the client area is compared, since the frame is larger than the requested size.
    if (!wait_until([&] {
            Rect client = geometry(window);
            return client.width == width && client.height == height;
        }))
        throw failure("the window did not take the size " + std::to_string(width) + "x" + std::to_string(height));
}

void XSession::activate(::Window window)
{
    if (m_window_manager > 0) {
        // Source 2: a pager, which window managers obey without question.
        send_client_message(DefaultRootWindow(m_display), window, "_NET_ACTIVE_WINDOW", { 2, CurrentTime, 0, 0, 0 },
            SubstructureRedirectMask | SubstructureNotifyMask);
    } else {
        XRaiseWindow(m_display, window);
        // X refuses the focus to a window that is not viewable; that error is ignored, and the
        // wait below then ends in the exception.
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    }
    bool focused = wait_until([&] {
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == window;
    });
    if (!focused)
        throw failure("the window did not get the focus");
}

// Asks the window manager through a message to the root window and returns without waiting, so it
// has no effect where no manager runs.
void XSession::iconify(::Window window)
{
    XIconifyWindow(m_display, window, DefaultScreen(m_display));
    XFlush(m_display);
}

void XSession::key(std::string const& combination)
{
    std::vector<KeyCode> codes;
    std::stringstream parts(combination);
    std::string part;
    while (std::getline(parts, part, '+')) {
        // The short names stand for the left-hand modifiers; any other part must be an X keysym
        // name, such as Return or F4.
        std::string name = part == "alt" ? "Alt_L" : part == "ctrl" ? "Control_L" : part == "shift" ? "Shift_L" : part == "super" ? "Super_L" : part;
        KeySym symbol = XStringToKeysym(name.c_str());
        KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(m_display, symbol);
        // All names are resolved before the first press, so an unknown one throws without leaving
        // a key held down.
        if (!code)
            throw failure("no key for \"" + part + "\"");
        codes.push_back(code);
    }
    for (KeyCode code : codes)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    // Releases in reverse, so modifiers are still down when the last key goes up: "ctrl+a" presses
    // Control, a and releases a, Control.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    // The server has handled the input on return, but the program may not have reacted yet;
    // callers wait for the effect.
    XSync(m_display, False);
}

void XSession::click(int x, int y, unsigned button)
{
    // A simulated button event happens wherever the pointer is, so the pointer has to get there
    // first. The coordinates are those of the screen.
    move_pointer(x, y);
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
}

void XSession::move_pointer(int x, int y)
{
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
    XSync(m_display, False);
}

// The target receives the event, while about is the window it concerns; they differ when the root
// is asked to do something with a client.
void XSession::send_client_message(::Window target, ::Window about, char const* type, std::array<long, 5> data, long event_mask)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = atom(type);
    // Format 32 selects the five longs of the data union, which the loop fills.
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[static_cast<std::size_t>(i)];
    XSendEvent(m_display, target, False, event_mask, &event);
    XFlush(m_display);
}

void XSession::send_delete_window(::Window window)
{
    // The protocol's atom travels as the first item. This asks the program to close the window, so
    // it can still run its own closing steps or decline.
    send_client_message(window, window, "WM_PROTOCOLS", { static_cast<long>(atom("WM_DELETE_WINDOW")), CurrentTime, 0, 0, 0 });
}

Image XSession::capture(::Window window)
{
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        throw failure("no such window to capture");
    // The image covers the client area without the manager's frame, so pixel (0, 0) is the
    // client's corner. A failed request comes back as null because the error handler returns.
    XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        throw failure("cannot read the window's pixels (is it wholly on the screen?)");
    Visual const* visual = attributes.visual;
    Image result;
    result.width = attributes.width;
    result.height = attributes.height;
    result.pixels.reserve(static_cast<std::size_t>(result.width) * result.height);
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            // The visual's masks say where each channel lies in the server's pixel; the result is
            // always packed as 0xRRGGBB, row by row from the top.
            result.pixels.push_back(channel_from(pixel, visual->red_mask) << 16 | channel_from(pixel, visual->green_mask) << 8
                | channel_from(pixel, visual->blue_mask));
        }
    }
    // Frees the pixel data along with the structure, so nothing may refer to it afterwards.
    XDestroyImage(image);
    return result;
}

} // namespace e2e
