// A case written once for every environment: the environment of the test
// executable, a working folder whose img/logo.png is empty (an empty logo:
// no report, nothing drawn), and the program started there with its
// diagnostic log in that folder. The fixtures of what one environment alone
// checks build on it (program_fixture.h, wine_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include "tests/e2e/diagnostic_log.h"
#include "tests/e2e/environment.h"
#include "tests/e2e/window_checks.h"

#include <filesystem>
#include <fstream>

class EnvironmentTest : public ::testing::Test {
protected:
    explicit EnvironmentTest(std::unique_ptr<e2e::Environment> environment = e2e::make_environment())
        : m_environment(std::move(environment))
    {
        static int s_count = 0;
        m_work_dir = m_environment->temp_dir() + "/work-" + std::to_string(++s_count);
        std::filesystem::create_directories(m_work_dir + "/img");
        std::ofstream(m_work_dir + "/img/logo.png", std::ios::binary);
        m_log = m_work_dir + "/log.txt";
    }

    e2e::Environment& env() { return *m_environment; }
    std::string const& work_dir() const { return m_work_dir; }
    std::string const& log_path() const { return m_log; }

    void remove_img_folder() { std::filesystem::remove_all(m_work_dir + "/img"); }
    void write_logo(window_checks::Bytes const& bytes)
    {
        std::filesystem::create_directories(m_work_dir + "/img");
        test_support::write_file(m_work_dir + "/img/logo.png", bytes);
    }

    // Starts the program in the working folder with its diagnostic log
    // named on the command line, or, when by_variable is set, by the
    // variable of its name.
    pid_t start(bool by_variable = false) { return start_program(env().program(), m_work_dir, by_variable); }
    // The same for another program (a copy of it) or folder.
    pid_t start_program(std::string const& program, std::string const& folder, bool by_variable = false)
    {
        e2e::LaunchOptions options;
        options.working_directory = folder;
        if (by_variable)
            options.environment = { { "logoview_debuglog", env().program_path(m_log) } };
        else
            options.arguments = { "--debug-log=" + env().program_path(m_log) };
        return env().start(program, options);
    }

    std::vector<std::string> log_lines() const { return diagnostic_log::lines(m_log); }
    std::vector<std::string> reported_messages() const { return diagnostic_log::reported_messages(m_log); }

    void expect_exit_code(pid_t pid, int expected)
    {
        auto code = env().wait_exit(pid, std::chrono::seconds(30));
        ASSERT_TRUE(code) << "still running";
        EXPECT_EQ(*code, expected) << env().output(pid);
    }

    void close_and_expect_exit_code_0(e2e::WindowId const& window, pid_t pid)
    {
        env().request_close(window);
        expect_exit_code(pid, 0);
    }

    // Brings the main window into view and captures its client area once it
    // has its size and shows what cond asks for.
    e2e::Image capture_when(e2e::WindowId const& window, std::function<bool(e2e::Image const&)> const& cond)
    {
        env().bring_into_view(window);
        e2e::Image image;
        bool const ok = env().wait_until([&] {
            image = env().capture(window);
            return image.width == window_checks::client_width && image.height == window_checks::client_height && cond(image);
        });
        EXPECT_TRUE(ok) << "the main window did not show what was expected (" << image.width << "x" << image.height << ")";
        return image;
    }

    e2e::Image capture_painted(e2e::WindowId const& window)
    {
        return capture_when(window, [](e2e::Image const& image) { return window_checks::painted(image); });
    }

    // After OK: the main window on the screen with the upper area empty.
    void expect_main_window_with_empty_upper_area(pid_t pid)
    {
        e2e::WindowId const main = env().main_window(pid);
        e2e::Image const image = capture_painted(main);
        window_checks::expect_upper_part(image, 0, 0, env().button_face(), [](int, int) { return std::nullopt; });
        close_and_expect_exit_code_0(main, pid);
    }

private:
    std::unique_ptr<e2e::Environment> m_environment;
    std::string m_work_dir;
    std::string m_log;
};
