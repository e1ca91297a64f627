// GoogleTest before Xlib, whose macros break its headers.
#include "tests/support/files.h"
#include "x11_environment.h"

#include "report_layout.h"

#include <algorithm>
#include <stdexcept>

namespace e2e {

// Lets the shared end-to-end cases drive the program through string window ids while the work is
// done on X windows by an XSession. Calls about a known window turn its id back into an X window
// with x_window() and hand that to the session; lookups go the other way, from the session's
// search to id(). Searches by process rely on the _NET_WM_PID property. A separate watcher follows
// one window over its own connection: it selects structure events on construction and reads them
// only when asked, so what it has seen accumulates between questions.
MapWatch::MapWatch(std::string const& display_name, ::Window window)
    : m_display(XOpenDisplay(display_name.c_str()))
    , m_window(window)
{
    if (!m_display)
        throw std::runtime_error("cannot open " + display_name);
    // X reports only what happens after this request, so a window mapped before the watch began
    // does not count as shown.
    XSelectInput(m_display, window, StructureNotifyMask);
    // The round trip makes sure the selection is in force before the constructor returns; a map
    // that follows at once is then seen.
    XSync(m_display, False);
}

MapWatch::~MapWatch()
{
    XCloseDisplay(m_display);
}

bool MapWatch::ever_shown()
{
    read_events();
    return m_mapped;
}

bool MapWatch::ever_unmapped()
{
    read_events();
    return m_unmapped;
}

void MapWatch::read_events()
{
    // Brings in every event the server produced before the question, so the loop below does not
    // miss a recent one.
    XSync(m_display, False);
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Some events, such as MappingNotify, reach every client whatever it selected.
        if (event.xany.window != m_window)
            continue;
        // The flags are never cleared: a window mapped and unmapped between two questions leaves
        // both of them true.
        m_mapped = m_mapped || event.type == MapNotify || event.type == ReparentNotify;
        m_unmapped = m_unmapped || event.type == UnmapNotify;
    }
}

X11Environment::X11Environment(SessionOptions options)
    : m_session(std::move(options))
{
}

::Window X11Environment::x_window(WindowId const& window)
{
    // Reads the decimal number that id() writes; std::stoul throws if the text does not start with
    // one.
    return static_cast<::Window>(std::stoul(window));
}

WindowId X11Environment::id(::Window window)
{
    return std::to_string(window);
}

std::string X11Environment::program() const
{
    return LOGOVIEW_PROGRAM;
}

pid_t X11Environment::start(std::string const& program, LaunchOptions const& options)
{
    return m_session.launch(program, options);
}

std::optional<int> X11Environment::wait_exit(pid_t pid, Duration timeout)
{
    return m_session.wait_exit(pid, timeout);
}

bool X11Environment::running(pid_t pid)
{
    return m_session.running(pid);
}

std::string X11Environment::output(pid_t pid)
{
    return m_session.output(pid);
}

bool X11Environment::wait_until(std::function<bool()> const& condition, Duration timeout)
{
    return m_session.wait_until(condition, timeout);
}

::Window X11Environment::main_window_of(pid_t pid)
{
    std::optional<::Window> window;
    // Does not ask for a viewable window, unlike main_window(), so a watch can begin while the
    // window is still unmapped.
    if (!m_session.wait_until([&] { return (window = m_session.find_window("Form1", pid)).has_value(); }))
        throw std::runtime_error("the main window was not created");
    return *window;
}

std::optional<::Window> X11Environment::find_report_window(pid_t pid)
{
    // property32() returns items as longs, so the atom is converted once for the comparison.
    auto const dialog = static_cast<long>(m_session.atom("_NET_WM_WINDOW_TYPE_DIALOG"));
    for (::Window window : m_session.client_windows()) {
        auto owner = m_session.property32(window, "_NET_WM_PID");
        auto types = m_session.property32(window, "_NET_WM_WINDOW_TYPE");
        // The type property is a list, so the dialog type may stand at any position in it.
        if (owner && !owner->empty() && (*owner)[0] == pid && types && std::find(types->begin(), types->end(), dialog) != types->end())
            return window;
    }
    return std::nullopt;
}

::Window X11Environment::wait_for_report_window(pid_t pid)
{
    std::optional<::Window> report;
    bool const shown = m_session.wait_until([&] {
        report = find_report_window(pid);
        if (!report || !m_session.viewable(*report))
            return false;
        ::Window focus = None;
        int revert = 0;
        // Key events go to the window with the focus, so a visible report alone is not enough for
        // a test that types next.
        XGetInputFocus(m_session.display(), &focus, &revert);
        return focus == *report;
    });
    if (!shown)
        throw std::runtime_error("no report appeared with the focus; output: " + m_session.output(pid));
    return *report;
}

WindowId X11Environment::main_window(pid_t pid)
{
    return id(m_session.wait_for_window("Form1", pid));
}

bool X11Environment::main_window_shown(pid_t pid)
{
    auto window = m_session.find_window("Form1", pid);
    return window && m_session.viewable(*window);
}

std::unique_ptr<ShowWatch> X11Environment::watch_main_window(pid_t pid)
{
    // A connection of its own is needed because the session's pump_events() throws away the events
    // it reads.
    return std::make_unique<MapWatch>(m_session.display_name(), main_window_of(pid));
}

std::optional<WindowId> X11Environment::find_report(pid_t pid)
{
    auto report = find_report_window(pid);
    return report ? std::optional(id(*report)) : std::nullopt;
}

WindowId X11Environment::wait_for_report(pid_t pid)
{
    return id(wait_for_report_window(pid));
}

bool X11Environment::exists(WindowId const& window)
{
    return m_session.exists(x_window(window));
}

std::string X11Environment::title(WindowId const& window)
{
    return m_session.text_property(x_window(window), "_NET_WM_NAME").value_or("");
}

Size X11Environment::client_size(WindowId const& window)
{
    Rect const client = m_session.geometry(x_window(window));
    return { client.width, client.height };
}

void X11Environment::bring_into_view(WindowId const& window)
{
    // The stored place lies wholly off the screen.
    Rect const client = m_session.geometry(x_window(window));
    // A window stored at x = -1447 is moved to (40, 30), while one whose corner is already at 0 or
    // beyond stays put.
    if (client.x < 0 || client.y < 0)
        m_session.move_window(x_window(window), 40, 30);
}

Image X11Environment::capture(WindowId const& window)
{
    return m_session.capture(x_window(window));
}

void X11Environment::activate(WindowId const& window)
{
    m_session.activate(x_window(window));
}

void X11Environment::key(std::string const& combination)
{
    m_session.key(combination);
}

void X11Environment::click_report_button(WindowId const& report, ReportButton button)
{
    // geometry() gives the client area in root coordinates, which are also what click() takes.
    ButtonCentres const centres = button_centres(m_session.geometry(x_window(report)));
    m_session.click(button == ReportButton::Ok ? centres.ok_x : centres.abort_x, centres.y);
}

void X11Environment::request_close(WindowId const& window)
{
    // Only sends the request; a caller that needs the window gone has to wait for that itself.
    m_session.send_delete_window(x_window(window));
}

} // namespace e2e

// The cases of every environment run in the X11 test executable here.
std::unique_ptr<e2e::Environment> e2e::make_environment()
{
    return std::make_unique<e2e::X11Environment>();
}
