// A test of the Windows program under Wine: a working folder of its own
// whose img/logo.png is empty (an empty logo: no report, nothing drawn), the
// suite's session, and the processes the test started ended with it.
#pragma once

#include "wine_session.h"

#include "tests/e2e/window_checks.h"

#include <filesystem>
#include <fstream>

class WineTest : public ::testing::Test {
protected:
    WineTest()
    {
        static int s_count = 0;
        m_work_dir = x().temp_dir() + "/test-" + std::to_string(++s_count);
        std::filesystem::create_directories(m_work_dir + "/img");
        std::ofstream(m_work_dir + "/img/logo.png", std::ios::binary);
    }

    ~WineTest() override
    {
        for (pid_t pid : m_started)
            x().stop(pid);
        std::error_code ignored;
        std::filesystem::remove_all(m_work_dir, ignored);
    }

    wine::Session& wine() { return wine::session(); }
    e2e::XSession& x() { return wine::session().x(); }
    std::string const& work_dir() const { return m_work_dir; }

    void write_logo(window_checks::Bytes const& bytes)
    {
        test_support::write_file(m_work_dir + "/img/logo.png", bytes);
    }

    // Starts the program (or a copy of it) in the working folder, or in
    // folder when one is given.
    pid_t start(std::string const& program = LOGOVIEW_EXE, std::vector<std::string> arguments = {}, std::string const& folder = {},
        std::vector<std::pair<std::string, std::string>> environment = {})
    {
        e2e::LaunchOptions options;
        options.working_directory = folder.empty() ? m_work_dir : folder;
        options.arguments = std::move(arguments);
        options.environment = std::move(environment);
        pid_t pid = wine().start(program, options);
        m_started.push_back(pid);
        return pid;
    }

    // Starts the probe for a command that keeps running; it ends with
    // the test.
    pid_t inspect_in_background(std::vector<std::string> const& arguments, std::string const& ready_line)
    {
        pid_t pid = wine().inspect_in_background(arguments, ready_line);
        m_started.push_back(pid);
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

    void expect_exit_code(pid_t pid, int expected)
    {
        auto code = x().wait_exit(pid, std::chrono::seconds(30));
        ASSERT_TRUE(code) << "still running";
        EXPECT_EQ(*code, expected) << x().output(pid);
    }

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
    std::uint32_t button_face()
    {
        auto records = wine().inspect({ "syscolor", "15" });
        return records.empty() ? 0 : static_cast<std::uint32_t>(records.front().number("value"));
    }

private:
    std::string m_work_dir;
    std::vector<pid_t> m_started;
};
