// The program started in its own X session, from a working folder whose
// img/logo.png is empty (an empty logo: no report, nothing drawn): for what
// the X11 tests check beyond the cases of every environment, with the
// program's windows as X windows.
#pragma once

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include "tests/e2e/cases/environment_test.h"
#include "tests/e2e/x11_environment.h"

class ProgramTest : public EnvironmentTest {
protected:
    explicit ProgramTest(e2e::SessionOptions options = {})
        : EnvironmentTest(std::make_unique<e2e::X11Environment>(std::move(options)))
    {
    }

    e2e::X11Environment& environment() { return static_cast<e2e::X11Environment&>(env()); }
    e2e::XSession& session() { return environment().session(); }

    using EnvironmentTest::start;
    // Starts another program (a copy of it), from folder when one is given.
    pid_t start(std::string const& program, std::string const& folder = {})
    {
        return start_program(program, folder.empty() ? work_dir() : folder);
    }

    ::Window main_window(pid_t pid) { return session().wait_for_window("Form1", pid); }

    using EnvironmentTest::capture_when;
    e2e::Image capture_when(::Window window, std::function<bool(e2e::Image const&)> const& cond)
    {
        return capture_when(e2e::X11Environment::id(window), cond);
    }
    using EnvironmentTest::capture_painted;
    e2e::Image capture_painted(::Window window) { return capture_painted(e2e::X11Environment::id(window)); }

    using EnvironmentTest::close_and_expect_exit_code_0;
    // Asks the window to close as its close box does and expects a clean end.
    void close_and_expect_exit_code_0(::Window window, pid_t pid)
    {
        close_and_expect_exit_code_0(e2e::X11Environment::id(window), pid);
    }
};
