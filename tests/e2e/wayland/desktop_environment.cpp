// GoogleTest (through x_session.h's includes) before Xlib's macros.
#include "tests/support/files.h"
#include "desktop_environment.h"

#include "tests/e2e/x_session.h"
#include "tests/support/system.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

using test_support::Desktop;
using test_support::DesktopSession;

// The X screen and the compositor's output share this size, so a capture of the X root window has
// room for the whole output.
constexpr int output_width = 1024;
constexpr int output_height = 768;

// The X server and the compositor in it, started by the first test and
// ended when the test program ends.
class Shared {
public:
    // Returns once the compositor's window is viewable on the X server. If that fails, the
    // exception carries the compositor's log, and the next call of shared() tries the construction
    // again.
    explicit Shared(Desktop desktop)
        : m_x(options())
        , m_compositor(desktop, m_x.display_name(), output_width, output_height)
    {
        std::optional<::Window> output;
        bool const shown = m_x.wait_until([&] {
            for (::Window window : m_x.client_windows()) {
                if (m_x.viewable(window))
                    output = window;
            }
            return output.has_value();
        });
        if (!shown)
            throw std::runtime_error("the compositor's window did not come up:\n" + m_compositor.log());
        // The bottom-right corner: new windows open at the top or the centre.
        Rect const area = m_x.geometry(*output);
        // Four pixels inside the corner: an output at (0, 0) of 1024 x 768 puts the pointer at
        // (1020, 764).
        m_x.move_pointer(area.x + area.width - 4, area.y + area.height - 4);
    }

    XSession& x() { return m_x; }
    DesktopSession const& compositor() const { return m_compositor; }

private:
    // No window manager: the compositor is the only client. Mutter needs GLX.
    static SessionOptions options()
    {
        SessionOptions options;
        options.window_manager = false;
        options.screen_width = output_width;
        options.screen_height = output_height;
        options.server_arguments = { "+extension", "GLX" };
        return options;
    }

    // Order matters: the compositor needs the display name of a running X server, and destruction
    // in reverse order ends the compositor before the server it draws on.
    XSession m_x;
    DesktopSession m_compositor;
};

// The argument counts only in the call that constructs the object; later calls get the same
// compositor whatever desktop they name. One test program therefore tests one desktop.
Shared& shared(Desktop desktop)
{
    static Shared s_shared(desktop);
    return s_shared;
}

// A toplevel of the program as its protocol trace tells.
struct TracedWindow {
    std::string surface;  // its wl_surface, "wl_surface@N"
    std::string title;
    bool alive { true };
    // True while the latest attach request carried a buffer; attaching nil hides the window again.
    bool attached { false };
    // The trace line, counted from 0, of the attach that last turned the window from hidden to
    // shown. Attaches for mere repaints leave it alone.
    std::size_t first_attach_line { 0 };
};

// The program's windows, in the order it made them, and the surface with the
// keyboard focus. Object ids come back once freed: each toplevel is taken
// from its own get_toplevel request on.
struct Trace {
    // Closed windows stay in the list marked dead, so an index keeps its meaning as the trace
    // grows and can serve in a WindowId.
    std::vector<TracedWindow> windows;
    std::string focus;
    std::size_t lines { 0 };

    explicit Trace(std::string const& text)
    {
        static std::regex const line_pattern(R"(^\[ *[0-9]+\.[0-9]+\] +(-> )?([a-z_0-9]+@[0-9]+)\.([a-z_]+)\((.*)\)$)");
        static std::regex const new_id(R"(new id ([a-z_0-9]+@[0-9]+))");
        static std::regex const object(R"(([a-z_]+@[0-9]+))");
        std::map<std::string, std::string> surface_of;  // xdg_surface -> wl_surface
        std::map<std::string, std::size_t> toplevel;    // xdg_toplevel -> window
        std::istringstream in(text);
        // Lines that are no protocol messages count too, since continue still runs the increment.
        // Line numbers thus stay comparable between two readings of one growing trace.
        for (std::string line; std::getline(in, line); ++lines) {
            std::smatch match;
            if (!std::regex_match(line, match, line_pattern))
                continue;
            bool const request = match[1].matched;
            std::string const target = match[2];
            std::string const name = match[3];
            std::string const arguments = match[4];
            std::smatch argument;
            if (request && name == "get_xdg_surface" && std::regex_search(arguments, argument, new_id)) {
                std::string const created = argument[1];
                // The surface is searched for after the new id, as the pattern would otherwise
                // find the new xdg_surface itself. Both strings are copies because the next search
                // overwrites argument.
                std::string const rest = argument.suffix();
                if (std::regex_search(rest, argument, object))
                    surface_of[created] = argument[1];
            } else if (request && name == "get_toplevel" && target.starts_with("xdg_surface@")
                && std::regex_search(arguments, argument, new_id)) {
                // The index is taken before the window is appended: with two windows known, the
                // new one gets 2. A reused object id simply points to its newest window from here
                // on.
                toplevel[argument[1]] = windows.size();
                windows.emplace_back().surface = surface_of[target];
            } else if (request && toplevel.contains(target) && name == "set_title") {
                // The trace prints the title in quotes; dropping the first and last character
                // turns "Form1" with its quotes into the bare name.
                windows[toplevel[target]].title = arguments.substr(1, arguments.size() - 2);
            } else if (request && toplevel.contains(target) && name == "destroy") {
                windows[toplevel[target]].alive = false;
                // Forgetting the id keeps later requests on a recycled one from changing this dead
                // window.
                toplevel.erase(target);
            } else if (request && name == "attach" && target.starts_with("wl_surface@")) {
                for (TracedWindow& window : windows) {
                    if (window.alive && window.surface == target) {
                        // This has to look at the old state, so it comes before attached is
                        // updated.
                        if (!window.attached && !arguments.starts_with("nil"))
                            window.first_attach_line = lines;
                        window.attached = !arguments.starts_with("nil");
                    }
                }
            } else if (!request && target.starts_with("wl_keyboard@") && name == "enter") {
                // The serial before the surface is a bare number without "@", so the first object
                // found is the surface that gained the focus.
                focus = std::regex_search(arguments, argument, object) ? argument[1].str() : "";
            } else if (!request && target.starts_with("wl_keyboard@") && name == "leave") {
                focus.clear();
            }
        }
    }

    // The newest live window with that title.
    std::optional<std::size_t> find(std::string const& title) const
    {
        // Counts down without wrapping below zero: for two windows i takes the values 1 and 0, and
        // an empty list skips the loop.
        for (std::size_t i = windows.size(); i-- > 0;) {
            if (windows[i].alive && windows[i].title == title)
                return i;
        }
        return std::nullopt;
    }
    // Neither this nor focused() checks the range: the index must come from this trace or from a
    // shorter one of the same run.
    bool shown(std::size_t index) const { return windows[index].alive && windows[index].attached; }
    bool focused(std::size_t index) const { return windows[index].alive && windows[index].surface == focus; }
};

// Looser than the pattern in Trace: a timestamp in brackets is enough, so protocol lines that
// Trace skips are still kept out of the program's output.
bool is_trace_line(std::string const& line)
{
    static std::regex const pattern(R"(^\[ *[0-9]+\.[0-9]+\] .*)");
    return std::regex_match(line, pattern);
}

// "PID:N": the program's Nth toplevel.
WindowId window_id(pid_t pid, std::size_t index)
{
    return std::to_string(pid) + ":" + std::to_string(index);
}

// Reverses window_id(): "4711:2" gives process 4711 and index 2.
std::pair<pid_t, std::size_t> parse_id(WindowId const& id)
{
    std::size_t const colon = id.find(':');
    return { static_cast<pid_t>(std::stol(id.substr(0, colon))), std::stoul(id.substr(colon + 1)) };
}

// Whether the main window has been shown since the watch began: a buffer
// attached to it after the trace's line count then.
class TraceShowWatch : public ShowWatch {
public:
    // m_start is computed by calling m_read, so m_read must stay declared first. It uses the
    // member because the parameter has been moved from.
    TraceShowWatch(std::function<std::string()> read)
        : m_read(std::move(read))
        , m_start(Trace(m_read()).lines)
    {
    }
    bool ever_shown() override
    {
        for (TracedWindow const& window : Trace(m_read()).windows) {
            // With 120 lines at the start, numbered 0 to 119, the first new one is 120, hence >=.
            // A window already shown before the watch has a smaller number and does not count.
            if (window.title == "Form1" && window.attached && window.first_attach_line >= m_start)
                return true;
        }
        return false;
    }

private:
    std::function<std::string()> m_read;
    std::size_t m_start;
};

// The client area of the main window in the picture of the screen: the
// largest rectangle whose top row and left column are button face, with no
// face above or left of it (the frame, its shadow or the desktop there).
Rect find_client_area(Image const& screen, std::uint32_t face)
{
    Rect best;
    // Both loops start at 1 because each candidate is compared with its left and upper neighbour.
    for (int y = 1; y < screen.height; ++y) {
        for (int x = 1; x < screen.width; ++x) {
            if (screen.at(x, y) != face || screen.at(x - 1, y) == face || screen.at(x, y - 1) == face)
                continue;
            // Width is measured along the top row and height along the left column. The inside is
            // not looked at, so what the program draws there does not cut the area short.
            int width = 0;
            while (x + width < screen.width && screen.at(x + width, y) == face)
                ++width;
            int height = 0;
            while (y + height < screen.height && screen.at(x, y + height) == face)
                ++height;
            // Small patches of the same colour elsewhere lose to the larger window. With no match
            // at all the result stays 0 x 0, which main_window() takes as not yet drawn.
            if (width * height > best.width * best.height)
                best = { x, y, width, height };
        }
    }
    return best;
}

} // namespace

DesktopEnvironment::DesktopEnvironment(Desktop desktop, std::map<Ability, std::string> lacking)
    : m_desktop(desktop)
    , m_lacking(std::move(lacking))
    , m_temp_dir(test_support::make_temp_folder("logoview-desktop-e2e").string())
    , m_processes(m_temp_dir)
{
    // Starts the compositor, or reuses the running one, so a failure to come up surfaces here
    // rather than at the first program start.
    shared(m_desktop);
}

DesktopEnvironment::~DesktopEnvironment()
{
    // The overload with an error code does not throw for a file that cannot be removed; an
    // exception leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_temp_dir, ignored);
}

std::optional<std::string> DesktopEnvironment::lacks(Ability ability) const
{
    // An empty result means the ability is there; otherwise the text stored for it is returned.
    auto const found = m_lacking.find(ability);
    return found == m_lacking.end() ? std::nullopt : std::optional(found->second);
}

pid_t DesktopEnvironment::start(std::string const& program, LaunchOptions const& options)
{
    // The program speaks to the compositor alone: no X display to choose.
    LaunchOptions traced = options;
    for (auto const& entry : shared(m_desktop).compositor().environment())
        traced.environment.push_back(entry);
    // Makes the Wayland client library log its protocol messages. Window lookup, focus and titles
    // in this class all rest on that log.
    traced.environment.push_back({ "WAYLAND_DEBUG", "client" });
    return m_processes.spawn({ program }, traced, { "DISPLAY" });
}

std::string DesktopEnvironment::output(pid_t pid)
{
    std::istringstream in(trace(pid));
    std::string result;
    for (std::string line; std::getline(in, line);) {
        if (!is_trace_line(line))
            result += line + "\n";
    }
    return result;
}

bool DesktopEnvironment::wait_until(std::function<bool()> const& condition, Duration timeout)
{
    return test_support::CompositorProcess::wait_until(condition, timeout);
}

WindowId DesktopEnvironment::main_window(pid_t pid)
{
    std::optional<std::size_t> main;
    // The trace tells that a buffer was attached, not that the compositor has drawn it, so the
    // window must also be found among the pixels. The costly screen capture comes last and runs
    // only once the trace agrees.
    if (!wait_until([&] {
            Trace const now(trace(pid));
            main = now.find("Form1");
            return main && now.shown(*main) && capture(window_id(pid, *main)).width > 0;
        }, 10s))
        throw std::runtime_error("the main window was not shown; output: " + output(pid));
    return window_id(pid, *main);
}

// A single look without waiting, and at the trace alone: unlike main_window(), it can be true
// before the pixels are on the screen.
bool DesktopEnvironment::main_window_shown(pid_t pid)
{
    Trace const now(trace(pid));
    auto const main = now.find("Form1");
    return main && now.shown(*main);
}

std::unique_ptr<ShowWatch> DesktopEnvironment::watch_main_window(pid_t pid)
{
    // The watch reads through this environment and must not outlive it.
    return std::make_unique<TraceShowWatch>([this, pid] { return trace(pid); });
}

std::optional<WindowId> DesktopEnvironment::find_report(pid_t pid)
{
    // Finds the report as soon as it has its title, even before it is shown; wait_for_report()
    // also waits for its buffer and the focus.
    auto const report = Trace(trace(pid)).find("logoview");
    return report ? std::optional(window_id(pid, *report)) : std::nullopt;
}

WindowId DesktopEnvironment::wait_for_report(pid_t pid)
{
    std::optional<std::size_t> report;
    if (!wait_until([&] {
            Trace const now(trace(pid));
            report = now.find("logoview");
            // The focus is part of the condition because key() names no window: keys sent earlier
            // could reach another one.
            return report && now.shown(*report) && now.focused(*report);
        }, 10s))
        throw std::runtime_error("no report appeared with the focus; output: " + output(pid));
    return window_id(pid, *report);
}

bool DesktopEnvironment::exists(WindowId const& window)
{
    auto const [pid, index] = parse_id(window);
    Trace const now(trace(pid));
    // A program that crashed never logged a destroy request, so its windows still look alive in
    // the trace; running() settles that case.
    return running(pid) && index < now.windows.size() && now.windows[index].alive;
}

std::string DesktopEnvironment::title(WindowId const& window)
{
    auto const [pid, index] = parse_id(window);
    Trace const now(trace(pid));
    // A closed window still gives its last title; an unknown index gives an empty one.
    return index < now.windows.size() ? now.windows[index].title : "";
}

Size DesktopEnvironment::client_size(WindowId const& window)
{
    // The size is measured from the screen, so the limits of capture() apply: the main window
    // alone, and 0 x 0 while it cannot be found.
    Image const image = capture(window);
    return { image.width, image.height };
}

Image DesktopEnvironment::capture(WindowId const& window)
{
    if (title(window) != "Form1")
        throw std::logic_error("only the main window is found among the pixels");
    XSession& x = shared(m_desktop).x();
    Image const screen = x.capture(DefaultRootWindow(x.display()));
    Rect const area = find_client_area(screen, button_face());
    Image result { area.width, area.height, {} };
    result.pixels.reserve(static_cast<std::size_t>(area.width) * area.height);
    // Copies the area row by row from the top, the order Image expects, so (0, 0) of the result is
    // the client area's top-left corner.
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x_at = area.x; x_at < area.x + area.width; ++x_at)
            result.pixels.push_back(screen.at(x_at, y));
    }
    return result;
}

void DesktopEnvironment::activate(WindowId const& window)
{
    auto const [pid, index] = parse_id(window);
    // Nothing is sent to the compositor: this waits for the window to hold the focus and throws if
    // that has not happened within ten seconds.
    if (!wait_until([&, pid = pid, index = index] { return Trace(trace(pid)).focused(index); }, 10s))
        throw std::runtime_error("the window did not get the focus");
}

void DesktopEnvironment::key(std::string const& combination)
{
    // The key goes in through the X server beneath the compositor, so the window that receives it
    // is the one focused at that moment.
    shared(m_desktop).x().key(combination);
}

void DesktopEnvironment::click_report_button(WindowId const&, ReportButton)
{
    throw std::logic_error("no clicks here: the case should have asked lacks(Ability::Click)");
}

void DesktopEnvironment::request_close(WindowId const& window)
{
    // The shortcut acts on the focused window, so the focus has to be confirmed first or another
    // window might be closed.
    activate(window);
    key("alt+F4");
}

} // namespace e2e
