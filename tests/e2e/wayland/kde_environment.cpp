// KDE: the program under kwin, which draws the frame itself (Breeze) when
// the program asks for server-side frames.
//
// What cannot be checked here, and why:
// - clicks on the report's buttons: kwin tells no ordinary client where a
//   window is, and only the main window is found among the pixels;
// - the close box of kwin's frame: where kwin draws it is not known to the
//   tests, so a close request is kwin's Alt+F4;
// - the window's position and icon, as on every Wayland compositor
//   (wayland_environment.cpp).
#include "desktop_environment.h"

#include "tests/e2e/cases/environment_test.h"

std::unique_ptr<e2e::Environment> e2e::make_environment()
{
    return std::make_unique<DesktopEnvironment>(test_support::Desktop::Kde,
        std::map<Ability, std::string> {
            { Ability::Click, "kwin tells no ordinary client where the report is, and only the main window is found among the pixels" } });
}

// Kwin grants the frame the program asks for: no libdecor is loaded.
using Kde = EnvironmentTest;

TEST_F(Kde, TheProgramLeavesTheFrameToTheCompositor)
{
    pid_t const pid = start();
    e2e::WindowId const main = env().main_window(pid);
    EXPECT_EQ(test_support::read_text("/proc/" + std::to_string(pid) + "/maps").find("libdecor"), std::string::npos);
    close_and_expect_exit_code_0(main, pid);
}
