// The environment of a Linux desktop's compositor (GNOME's, KDE's), nested
// in an X server: one server and one compositor for the whole test program,
// as starting them costs seconds of software rendering; each test its own
// program. gnome_environment.cpp and kde_environment.cpp name what each
// cannot check.
//
// Neither compositor tells another client about windows, so the program's
// windows are read from its own Wayland protocol trace (WAYLAND_DEBUG):
// titles and sizes it asked for, buffers it attached, and the keyboard focus
// the compositor gave it. Pixels come from the X server's root window; the
// main window's client area is found there as the rectangle its button-face
// margins draw. Keys go in through the X server, which sends them to the
// window under the pointer: the pointer is parked inside the compositor's
// output, in a corner where no window opens (a tooltip would change pixels).
#pragma once

#include "tests/e2e/environment.h"
#include "tests/e2e/window_checks.h"
#include "tests/support/desktop_session.h"

#include <map>

namespace e2e {

class DesktopEnvironment : public Environment {
public:
    // lacking: what the desktop cannot offer, with the reason.
    DesktopEnvironment(test_support::Desktop desktop, std::map<Ability, std::string> lacking);
    ~DesktopEnvironment() override;

    std::optional<std::string> lacks(Ability ability) const override;

    std::string program() const override { return LOGOVIEW_PROGRAM; }
    std::string const& temp_dir() const override { return m_temp_dir; }
    pid_t start(std::string const& program, LaunchOptions const& options) override;
    std::optional<int> wait_exit(pid_t pid, Duration timeout) override { return m_processes.wait_exit(pid, timeout); }
    bool running(pid_t pid) override { return m_processes.running(pid); }
    // What the program wrote, without the protocol trace.
    std::string output(pid_t pid) override;
    bool wait_until(std::function<bool()> const& condition, Duration timeout) override;

    WindowId main_window(pid_t pid) override;
    bool main_window_shown(pid_t pid) override;
    std::unique_ptr<ShowWatch> watch_main_window(pid_t pid) override;
    std::optional<WindowId> find_report(pid_t pid) override;
    WindowId wait_for_report(pid_t pid) override;
    bool exists(WindowId const& window) override;

    std::string title(WindowId const& window) override;
    Size client_size(WindowId const& window) override;
    // The compositor places a new window wholly on the output.
    void bring_into_view(WindowId const&) override { }
    Image capture(WindowId const& window) override;
    std::uint32_t button_face() override { return window_checks::linux_button_face; }

    // The compositor focuses a new window; no other way to focus one is
    // open to a test, so this waits for that focus.
    void activate(WindowId const& window) override;
    void key(std::string const& combination) override;
    void click_report_button(WindowId const& report, ReportButton button) override;
    // Alt+F4, the close binding of both desktops, on the focused window.
    void request_close(WindowId const& window) override;

private:
    std::string trace(pid_t pid) const { return m_processes.output(pid); }

    test_support::Desktop m_desktop;
    std::map<Ability, std::string> m_lacking;
    std::string m_temp_dir;
    test_support::ChildProcesses m_processes;
};

} // namespace e2e
