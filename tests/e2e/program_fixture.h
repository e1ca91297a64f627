// The program started in its own X session, from a working folder whose
// img/logo.png is empty (an empty logo: no report, nothing drawn): for what
// the X11 tests check beyond the cases of every environment.
#pragma once

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "tests/e2e/x11_environment.h"

#include <filesystem>
#include <fstream>

class ProgramTest : public ::testing::Test {
protected:
    explicit ProgramTest(e2e::SessionOptions options = {})
        : m_environment(options)
    {
        m_work_dir = session().temp_dir() + "/work";
        std::filesystem::create_directories(m_work_dir + "/img");
        std::ofstream(m_work_dir + "/img/logo.png", std::ios::binary);
    }

    e2e::X11Environment& environment() { return m_environment; }
    e2e::XSession& session() { return m_environment.session(); }
    std::string const& work_dir() const { return m_work_dir; }

    // Starts the program (or a copy of it) and waits for its main window.
    pid_t start(std::string const& program = LOGOVIEW_PROGRAM)
    {
        e2e::LaunchOptions options;
        options.working_directory = m_work_dir;
        return session().launch(program, options);
    }

    ::Window main_window(pid_t pid) { return session().wait_for_window("Form1", pid); }

    // Asks the window to close as its close box does and expects a clean end.
    void close_and_expect_exit_code_0(::Window window, pid_t pid)
    {
        session().send_delete_window(window);
        auto code = session().wait_exit(pid);
        ASSERT_TRUE(code) << "still running after the close request";
        EXPECT_EQ(*code, 0) << session().output(pid);
    }

private:
    e2e::X11Environment m_environment;
    std::string m_work_dir;
};
