// A private Wayland session under weston (headless, drawing with pixman): a
// compositor that draws no frames around windows, so that a client draws
// its own. Weston 10 gives a headless output no seat: no keys, no clicks.
// Everything started here ends with the session.
#pragma once

#include "tests/support/compositor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class WestonSession {
public:
    // Starts the compositor with one output of that size and waits until it
    // answers. Throws std::runtime_error when it cannot start.
    WestonSession(int output_width, int output_height);

    // What a client of this session needs in its environment
    // (XDG_RUNTIME_DIR, WAYLAND_DISPLAY), without DISPLAY.
    std::vector<std::pair<std::string, std::string>> environment() const;

    // The whole output as a PNG file, as weston's screenshot client takes
    // it (its --debug lets any client take one). Throws when it fails.
    std::vector<std::uint8_t> screenshot() const;

private:
    CompositorProcess m_process;
};

} // namespace test_support
