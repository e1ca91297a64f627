// GNOME: the program under mutter, which offers no server-side frames: the
// program draws its frame through libdecor (its cairo plugin).
//
// What cannot be checked here, and why:
// - clicks on the report's buttons: mutter tells no client where a window
//   is, and only the main window is found among the pixels;
// - a close box of the compositor's: the frame is the program's own, so a
//   close request is mutter's Alt+F4, as on KDE;
// - the window's position and icon, as on every Wayland compositor
//   (wayland_environment.cpp).
#include "desktop_environment.h"

#include "tests/e2e/cases/environment_test.h"

std::unique_ptr<e2e::Environment> e2e::make_environment()
{
    return std::make_unique<DesktopEnvironment>(test_support::Desktop::Gnome,
        std::map<Ability, std::string> {
            { Ability::Click, "mutter tells no client where the report is, and only the main window is found among the pixels" } });
}

// Mutter offers no xdg-decoration: the frame is the program's, by libdecor.
using Gnome = EnvironmentTest;

TEST_F(Gnome, TheProgramDrawsTheFrameThroughLibdecor)
{
    pid_t const pid = start();
    e2e::WindowId const main = env().main_window(pid);
    EXPECT_NE(test_support::read_text("/proc/" + std::to_string(pid) + "/maps").find("libdecor"), std::string::npos);
    close_and_expect_exit_code_0(main, pid);
}
