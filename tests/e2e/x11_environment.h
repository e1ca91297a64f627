// The X11 environment: the program on a private X server (Xvfb) under a real
// window manager (openbox), or none when the options say so. It has every
// ability the cases ask for. Besides the environment's calls, it gives the
// X11 tests what they look at further: the session, and the program's
// windows as X windows.
#pragma once

// The shared window checks (GoogleTest) before Xlib, whose macros break it.
#include "tests/e2e/window_checks.h"

#include "tests/e2e/environment.h"
#include "tests/e2e/x_session.h"

namespace e2e {

// Watches a window from a connection of its own and remembers whether it was
// ever mapped (or taken into a frame, which a window manager does on a map
// request) or unmapped.
class MapWatch : public ShowWatch {
public:
    MapWatch(std::string const& display_name, ::Window window);
    ~MapWatch() override;
    MapWatch(MapWatch const&) = delete;
    MapWatch& operator=(MapWatch const&) = delete;

    bool ever_shown() override;
    bool ever_unmapped();

private:
    void read_events();

    Display* m_display;
    ::Window m_window;
    bool m_mapped { false };
    bool m_unmapped { false };
};

class X11Environment : public Environment {
public:
    explicit X11Environment(SessionOptions options = {});

    XSession& session() { return m_session; }
    static ::Window x_window(WindowId const& window);
    static WindowId id(::Window window);

    // The process's main window, whether mapped or not.
    ::Window main_window_of(pid_t pid);
    // The report: the process's window of the dialog type.
    std::optional<::Window> find_report_window(pid_t pid);
    ::Window wait_for_report_window(pid_t pid);

    std::string program() const override;
    std::string const& temp_dir() const override { return m_session.temp_dir(); }
    pid_t start(std::string const& program, LaunchOptions const& options) override;
    std::optional<int> wait_exit(pid_t pid, Duration timeout) override;
    bool running(pid_t pid) override;
    std::string output(pid_t pid) override;
    bool wait_until(std::function<bool()> const& condition, Duration timeout = 10s) override;

    WindowId main_window(pid_t pid) override;
    bool main_window_shown(pid_t pid) override;
    std::unique_ptr<ShowWatch> watch_main_window(pid_t pid) override;
    std::optional<WindowId> find_report(pid_t pid) override;
    WindowId wait_for_report(pid_t pid) override;
    bool exists(WindowId const& window) override;

    std::string title(WindowId const& window) override;
    Size client_size(WindowId const& window) override;
    void bring_into_view(WindowId const& window) override;
    Image capture(WindowId const& window) override;
    std::uint32_t button_face() override { return window_checks::linux_button_face; }

    void activate(WindowId const& window) override;
    void key(std::string const& combination) override;
    void click_report_button(WindowId const& report, ReportButton button) override;
    void request_close(WindowId const& window) override;

private:
    XSession m_session;
};

} // namespace e2e
