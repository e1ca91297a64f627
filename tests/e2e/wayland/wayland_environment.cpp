// The Wayland environment: the program alone under a headless compositor
// (sway), with no X server to fall back on. The same cases run here as on
// X11, the pixels compared with the same expected images.
//
// What Wayland cannot show, so that no case here checks it:
// - the window's position: the compositor places windows, a client cannot;
// - the hidden application window: the protocol has no such window, the
//   taskbar entry comes from the .desktop file that app_id names;
// - the window's icon: Debian's wayland-protocols has no protocol for it.
#include "tests/e2e/environment.h"
#include "tests/e2e/window_checks.h"
#include "tests/support/sway_session.h"
#include "tests/support/system.h"

#include <filesystem>
#include <stdexcept>

namespace e2e {
namespace {

using test_support::SwaySession;
using test_support::SwayWindow;

// The window events of the compositor, as they come, in a log of their own.
// A tick is sent after the window events before it: the subscription's
// first one says it is in place, one asked for says that all the events
// before it are in the log.
class SwayShowWatch : public ShowWatch {
public:
    SwayShowWatch(test_support::ChildProcesses& processes, SwaySession const& session, std::string title)
        : m_processes(processes)
        , m_session(session)
        , m_title(std::move(title))
    {
        LaunchOptions options;
        options.arguments = { "-m", "-r", "-t", "subscribe", R"(["window", "tick"])" };
        options.environment = session.environment();
        m_monitor = m_processes.spawn({ "swaymsg" }, options);
        if (!SwaySession::wait_until([&] { return events().find("\"first\": true") != std::string::npos; }))
            throw std::runtime_error("swaymsg did not subscribe to window events: " + events());
    }
    ~SwayShowWatch() override { m_processes.stop(m_monitor); }

    bool ever_shown() override
    {
        m_session.message("-t send_tick shown-watch");
        if (!SwaySession::wait_until([&] { return events().find("\"payload\": \"shown-watch\"") != std::string::npos; }))
            throw std::runtime_error("the compositor's tick did not come: " + events());
        // A container exists for a window only while it is mapped; its
        // events carry the title from the first one that knows it.
        return events().find("\"name\": \"" + m_title + "\"") != std::string::npos;
    }

private:
    std::string events() const { return m_processes.output(m_monitor); }

    test_support::ChildProcesses& m_processes;
    SwaySession const& m_session;
    std::string m_title;
    pid_t m_monitor { -1 };
};

class WaylandEnvironment : public Environment {
public:
    WaylandEnvironment()
        : m_temp_dir(test_support::make_temp_folder("logoview-wayland-e2e").string())
        , m_session(test_support::SwayOptions { .output_width = 1280, .output_height = 1024 })
        , m_processes(m_temp_dir)
    {
    }
    ~WaylandEnvironment() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_temp_dir, ignored);
    }

    std::optional<std::string> lacks(Ability ability) const override
    {
        if (ability == Ability::Click)
            return "a headless compositor has no pointer device, so a client is given no pointer to click with";
        return std::nullopt;
    }

    std::string program() const override { return LOGOVIEW_PROGRAM; }
    std::string const& temp_dir() const override { return m_temp_dir; }

    // The program speaks to the compositor alone: no X display to choose.
    pid_t start(std::string const& program, LaunchOptions const& options) override
    {
        LaunchOptions with_session = options;
        for (auto const& entry : m_session.environment())
            with_session.environment.push_back(entry);
        return m_processes.spawn({ program }, with_session, { "DISPLAY" });
    }
    std::optional<int> wait_exit(pid_t pid, Duration timeout) override { return m_processes.wait_exit(pid, timeout); }
    bool running(pid_t pid) override { return m_processes.running(pid); }
    std::string output(pid_t pid) override { return m_processes.output(pid); }
    bool wait_until(std::function<bool()> const& condition, Duration timeout) override
    {
        return SwaySession::wait_until(condition, timeout);
    }

    // Each test has a compositor of its own: the program's windows are the
    // only ones there.
    WindowId main_window(pid_t) override { return std::to_string(m_session.wait_for_window("Form1").id); }
    bool main_window_shown(pid_t) override
    {
        auto window = m_session.find_window("Form1");
        return window && window->visible;
    }
    std::unique_ptr<ShowWatch> watch_main_window(pid_t) override
    {
        return std::make_unique<SwayShowWatch>(m_processes, m_session, "Form1");
    }
    std::optional<WindowId> find_report(pid_t) override
    {
        auto report = m_session.find_window("logoview");
        return report ? std::optional(std::to_string(report->id)) : std::nullopt;
    }
    WindowId wait_for_report(pid_t pid) override
    {
        SwayWindow report = m_session.wait_for_window("logoview");
        if (!wait_until([&] { return window(std::to_string(report.id)).focused; }, 10s))
            throw std::runtime_error("the report did not get the focus; output: " + output(pid));
        return std::to_string(report.id);
    }
    bool exists(WindowId const& id) override { return find(id).has_value(); }

    std::string title(WindowId const& id) override { return window(id).title; }
    Size client_size(WindowId const& id) override
    {
        SwayWindow const shown = window(id);
        return { shown.width, shown.height };
    }
    // The compositor places a new window wholly on the output.
    void bring_into_view(WindowId const&) override { }
    Image capture(WindowId const& id) override
    {
        auto const image = m_session.capture(window(id));
        return { image.width, image.height, image.pixels };
    }
    std::uint32_t button_face() override { return window_checks::linux_button_face; }

    void activate(WindowId const& id) override
    {
        m_session.message("'[con_id=" + id + "] focus'");
        if (!wait_until([&] { return window(id).focused; }, 10s))
            throw std::runtime_error("the window did not get the focus");
    }
    void key(std::string const& combination) override { m_session.key(combination); }
    void click_report_button(WindowId const&, ReportButton) override
    {
        throw std::logic_error("no pointer here: the case should have asked lacks(Ability::Click)");
    }
    void request_close(WindowId const& id) override { m_session.close(window(id)); }

private:
    std::optional<SwayWindow> find(WindowId const& id) const
    {
        for (SwayWindow const& shown : m_session.windows()) {
            if (std::to_string(shown.id) == id)
                return shown;
        }
        return std::nullopt;
    }
    SwayWindow window(WindowId const& id) const
    {
        auto shown = find(id);
        if (!shown)
            throw std::runtime_error("the window " + id + " is gone");
        return *shown;
    }

    std::string m_temp_dir;
    SwaySession m_session;
    test_support::ChildProcesses m_processes;
};

} // namespace

std::unique_ptr<Environment> make_environment()
{
    return std::make_unique<WaylandEnvironment>();
}

} // namespace e2e
