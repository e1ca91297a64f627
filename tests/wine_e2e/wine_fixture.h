// A test of the Windows program under Wine: the fixture of every
// environment's cases (a working folder whose img/logo.png is empty, the exit
// code) on the suite's session, and what only the Win32 side shows.
#pragma once

#include "wine_session.h"

#include "tests/e2e/cases/environment_test.h"

class WineTest : public EnvironmentTest {
protected:
    ~WineTest() override
    {
        for (pid_t pid : m_probes)
            x().stop(pid);
    }

    wine::Session& wine() { return wine::session(); }
    e2e::XSession& x() { return wine::session().x(); }

    // Starts the program (or a copy of it) in the working folder, or in
    // folder when one is given; it ends with the test.
    pid_t start(std::string const& program = LOGOVIEW_EXE, std::vector<std::string> arguments = {}, std::string const& folder = {},
        std::vector<std::pair<std::string, std::string>> environment = {})
    {
        e2e::LaunchOptions options;
        options.working_directory = folder.empty() ? work_dir() : folder;
        options.arguments = std::move(arguments);
        options.environment = std::move(environment);
        return env().start(program, options);
    }

    // Starts the probe for a command that keeps running; it ends with
    // the test.
    pid_t inspect_in_background(std::vector<std::string> const& arguments, std::string const& ready_line)
    {
        pid_t pid = wine().inspect_in_background(arguments, ready_line);
        m_probes.push_back(pid);
        return pid;
    }

    wine::Win32Window main_window() { return wine().wait_window("Window", "Form1"); }

    // The application window: the main window's owner.
    wine::Win32Window application_window(wine::Win32Window const& main)
    {
        for (auto const& window : wine().windows()) {
            if (window.handle == main.owner)
                return window;
        }
        ADD_FAILURE() << "the main window has no owner among the top-level windows";
        return {};
    }

    using EnvironmentTest::close_and_expect_exit_code_0;
    // Asks the application window to close, as the taskbar entry does, and
    // expects a clean end.
    void close_and_expect_exit_code_0(wine::Win32Window const& main, pid_t pid)
    {
        wine().inspect({ "close", main.owner });
        expect_exit_code(pid, 0);
    }

    // Moves the main window into view and captures it once it shows the
    // built-in picture; client_x, client_y: where its client area starts.
    e2e::Image capture_painted(wine::Win32Window const& main, int& client_x, int& client_y)
    {
        wine::Win32Window const shown = wine().bring_into_view(main);
        return wine().capture(shown, [](e2e::Image const& image, int cx, int cy) { return window_checks::painted(image, cx, cy); },
            &client_x, &client_y);
    }

    // The system's button face, as the program must paint it.
    std::uint32_t button_face() { return env().button_face(); }

private:
    std::vector<pid_t> m_probes;
};
