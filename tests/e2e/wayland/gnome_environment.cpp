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

std::unique_ptr<e2e::Environment> e2e::make_environment()
{
    return std::make_unique<DesktopEnvironment>(test_support::Desktop::Gnome,
        std::map<Ability, std::string> {
            { Ability::Click, "mutter tells no client where the report is, and only the main window is found among the pixels" } });
}
