// The way of closing that only the Windows program has: the taskbar entry's
// close request to the application window ends it with exit code 0.
#include "wine_fixture.h"

using TaskbarEntry = WineTest;

TEST_F(TaskbarEntry, CloseRequestToTheApplicationWindowEndsWithExitCode0)
{
    pid_t pid = start();
    wine::Win32Window const main = main_window();
    wine().inspect({ "close", main.owner });
    expect_exit_code(pid, 0);
}
