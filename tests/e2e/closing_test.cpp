// The ways of closing the main window that only X11 has (a pager, the
// hidden application window) end the program with exit code 0.
#include "program_fixture.h"

namespace {

struct Way {
    char const* name;
    void (*close)(e2e::XSession& session, ::Window main_window);
};

::Window application_window(e2e::XSession& session, ::Window main_window)
{
    // The application window is found as the group leader named in the main window's WM hints;
    // without hints the result is None.
    auto hints = session.wm_hints(main_window);
    return hints ? hints->window_group : None;
}

Way const ways[] = {
    { "PagerCloseRequest",
        [](e2e::XSession& session, ::Window window) {
            // Sent to the root window with the redirect mask, the request reaches the window
            // manager, which then closes the named window. The 2 marks the sender as a pager.
            session.send_client_message(DefaultRootWindow(session.display()), window, "_NET_CLOSE_WINDOW", { CurrentTime, 2, 0, 0, 0 },
                SubstructureRedirectMask | SubstructureNotifyMask);
        } },
    { "CloseRequestToApplicationWindow",
        [](e2e::XSession& session, ::Window window) {
            ::Window leader = application_window(session, window);
            // Here the leader is both the receiver and the window named, so the request goes to
            // the program's own window and not through the root.
            session.send_client_message(leader, leader, "_NET_CLOSE_WINDOW", { CurrentTime, 2, 0, 0, 0 });
        } },
    { "DeleteWindowToApplicationWindow",
        [](e2e::XSession& session, ::Window window) { session.send_delete_window(application_window(session, window)); } },
};

void PrintTo(Way const& way, std::ostream* out)
{
    *out << way.name;
}

// Each row of ways runs as its own test with a freshly started program, since a successful close
// ends the process.
class ClosingTest : public ProgramTest, public ::testing::WithParamInterface<Way> { };

} // namespace

TEST_P(ClosingTest, EndsWithExitCode0)
{
    pid_t pid = start();
    ::Window window = main_window(pid);
    GetParam().close(session(), window);
    auto code = session().wait_exit(pid);
    // No value means the process outlived the wait, so this must stop the test before code is
    // dereferenced.
    ASSERT_TRUE(code) << "still running";
    EXPECT_EQ(*code, 0) << session().output(pid);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingTest, ::testing::ValuesIn(ways), [](auto const& test) { return std::string(test.param.name); });
