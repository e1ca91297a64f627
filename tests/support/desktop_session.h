// The compositor of a Linux desktop, nested in an X server of the test's
// own as a window of it: GNOME's mutter or KDE's kwin, each in a D-Bus
// session of its own. It renders in software into that window; what it
// shows is read from the X server, and keys reach it through the X server
// too. Everything started here ends with the session.
#pragma once

#include "tests/support/compositor.h"

#include <string>
#include <utility>
#include <vector>

namespace test_support {

enum class Desktop { Gnome, Kde };

class DesktopSession {
public:
    // Starts the compositor with one output of that size inside the X
    // display (":N") and waits until it answers. Throws std::runtime_error
    // when it cannot start.
    DesktopSession(Desktop desktop, std::string const& x_display, int output_width, int output_height);

    // What a client of this session needs in its environment
    // (XDG_RUNTIME_DIR, WAYLAND_DISPLAY), without DISPLAY.
    std::vector<std::pair<std::string, std::string>> environment() const;
    // What the compositor has written.
    std::string log() const { return m_process.log(); }

private:
    CompositorProcess m_process;
};

} // namespace test_support
